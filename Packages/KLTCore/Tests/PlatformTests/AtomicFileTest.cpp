/*
 * Checks that AtomicFile::write replaces a file as a whole or leaves things as they were, and that
 * system errors are worded in German. Counting the entries of the folder afterwards reveals
 * temporary files left behind.
 */
#include "Platform/AtomicFile.h"

#include "Platform/Error.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(AtomicFileTest, ReplacesContentsAndLeavesNoTemporaryFile) {
    test::TempFolder folder;
    // Neither "sub" nor "dir" exists yet, so the first write has to create the parent folders.
    std::filesystem::path target = folder / "sub/dir/state.json";
    AtomicFile::write(target, "alt");
    AtomicFile::write(target, "neu");
    EXPECT_EQ(test::readFile(target), "neu");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1);
}

TEST(AtomicFileTest, FailureKeepsTheOldFile) {
    test::TempFolder folder;
    std::filesystem::path target = folder / "journal.json";
    AtomicFile::write(target, "alt");
    // A folder in the way of the rename: the write fails and the old bytes stay.
    std::filesystem::path blocked = folder / "blocked";
    // A file cannot be renamed over a folder, so the write gets as far as the replacement and
    // fails there.
    std::filesystem::create_directories(blocked / "inner");
    EXPECT_THAT([&] { AtomicFile::write(blocked, "neu"); },
                ThrowsMessage<Error>(HasSubstr("/blocked kann nicht ersetzt werden")));
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inner"));
    EXPECT_EQ(test::readFile(target), "alt");
    // The two entries are journal.json and blocked; a third would be a leftover temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(ErrorTest, SystemErrorsAreGerman) {
    EXPECT_STREQ(systemError("Datei x", ENOENT).what(), "Datei x: Datei oder Verzeichnis nicht gefunden");
}

}  // namespace
}  // namespace klt
