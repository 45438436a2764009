#include "Platform/Files.h"

#include "Support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace klt {
namespace {

SystemError unexpected(int error) {
    ADD_FAILURE() << "write failed: " << error;
    return SystemError("unexpected", error);
}

TEST(FilesTest, WriteAllWritesEveryByte) {
    test::TempFolder folder;
    std::filesystem::path file = folder / "out.bin";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string bytes(3 << 20, 'x');
    bytes.back() = 'y';
    Files::writeAll(fd, bytes, unexpected);
    ::close(fd);
    EXPECT_EQ(test::readFile(file), bytes);
}

TEST(FilesTest, WriteAllThrowsWhatFailureMakes) {
    test::TempFolder folder;
    std::filesystem::path file = test::writeFile(folder / "in.txt", "");
    // Read-only: the write fails with EBADF.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
        Files::writeAll(fd, "abc", [](int error) { return SystemError("kaputt", error); });
        ADD_FAILURE() << "no error";
    } catch (const SystemError& error) {
        EXPECT_STREQ(error.what(), "kaputt");
        EXPECT_EQ(error.code(), EBADF);
    }
    ::close(fd);
}

}  // namespace
}  // namespace klt
