/*
 * Compares SHA-256 digests with known values and the digest of a file with that of the same bytes
 * in memory. The argument type picks the way: a path reads the file, a string_view hashes the
 * bytes given.
 */
#include "KLTFoundation/Hashing.h"

#include "Platform/Error.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

const char* const emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(HashingTest, KnownVectors) {
    EXPECT_EQ(Hashing::sha256(std::string_view()), emptyDigest);
    EXPECT_EQ(Hashing::sha256(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HashingTest, FileDigestMatchesDataDigestAcrossChunkBoundaries) {
    test::TempFolder folder;
    EXPECT_EQ(Hashing::sha256(test::writeFile(folder / "empty", "")), emptyDigest);
    // 4 MiB, one byte more, and 9 MiB, which leaves 1 MiB after two blocks of 4 MiB.
    for (size_t size : {size_t(4) << 20, (size_t(4) << 20) + 1, size_t(9) << 20}) {
        std::string bytes(size, '\0');
        // i * 7 alone would repeat every 256 bytes; the second term makes neighbouring 4096-byte
        // blocks differ.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 4096);
        EXPECT_EQ(Hashing::sha256(test::writeFile(folder / "data", bytes)), Hashing::sha256(std::string_view(bytes)))
            << size;
    }
}

TEST(HashingTest, MissingFileThrows) {
    EXPECT_THAT([] { Hashing::sha256(std::filesystem::path("/nonexistent/file")); },
                ThrowsMessage<Error>(HasSubstr("/nonexistent/file kann nicht gelesen werden")));
}

}  // namespace
}  // namespace klt
