/*
 * Copies small trees and single files and compares the result with the original down to modes,
 * nanoseconds and link texts. copyTree is expected to recreate links as links, to refuse a target
 * that exists or lies within the source, and to remove what it began when it fails. copyFile in
 * contrast follows a link to its contents. Helpers look at entries without following links, so a
 * link is judged as itself.
 */
#include "Platform/FileCopy.h"

#include "Platform/Error.h"
#include "Support/TempFolder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

struct stat lstatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

void setModificationTime(const fs::path& path, time_t seconds) {
    // The first entry is the access time, the second the modification time. Its odd nanoseconds
    // reveal a copy that keeps whole seconds only, and the flag sets the time of a link itself
    // instead of its target.
    const timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Mode, modification time and, for links, the link text must match.
void expectSameEntry(const fs::path& original, const fs::path& copy) {
    struct stat a = lstatOf(original), b = lstatOf(copy);
    EXPECT_EQ(a.st_mode, b.st_mode) << copy;
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << copy;
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << copy;
    // Links are compared by their text and regular files by their bytes; a folder has nothing
    // beyond mode and time to compare here.
    if (S_ISLNK(a.st_mode)) {
        EXPECT_EQ(fs::read_symlink(original), fs::read_symlink(copy));
    } else if (S_ISREG(a.st_mode)) {
        EXPECT_EQ(test::readFile(original), test::readFile(copy));
    }
}

TEST(FileCopyTest, TreeKeepsModesTimesAttributesAndLinks) {
    test::TempFolder folder;
    fs::path source = folder / "game";
    test::writeFile(source / "bin/game.exe", std::string(300000, 'x'));
    test::writeFile(source / "data/readonly/level.dat", "level");
    test::writeFile(source / "empty.txt", "");
    fs::create_symlink("bin/game.exe", source / "relative-link");
    fs::create_symlink("/nowhere/at/all", source / "dangling-link");
    // Leads to the folder that holds both source and copy, so following it while copying would run
    // into the tree again.
    fs::create_directory_symlink(folder.path(), source / "outside-link");
    ::chmod((source / "bin/game.exe").c_str(), 0751);
    // Stores four bytes without a terminating zero.
    ASSERT_EQ(::setxattr((source / "empty.txt").c_str(), "user.klt", "wert", 4, 0), 0);
    const fs::path entries[] = {"bin/game.exe", "bin",           "data/readonly/level.dat",
                                "empty.txt",    "relative-link", "dangling-link",
                                "outside-link", "data"};
    // Done after everything has been created, since adding an entry changes the modification time
    // of its folder.
    for (const fs::path& entry : entries)
        setModificationTime(source / entry, 1700000000);
    ::chmod((source / "data/readonly").c_str(), 0555);
    // The folder is read-only by now and gets a time of its own. The copy has to show both,
    // although writing level.dat into it needs write permission and changes its time.
    setModificationTime(source / "data/readonly", 1600000000);

    std::uintmax_t reported = 0;
    FileCopy::copyTree(source, folder / "copy", [&](std::uintmax_t bytes) { reported += bytes; });

    for (const fs::path& entry : entries)
        expectSameEntry(source / entry, folder / "copy" / entry);
    expectSameEntry(source / "data/readonly", folder / "copy/data/readonly");
    // The callback gets amounts to add up, not running totals: 300000 bytes of game.exe and 5 of
    // level.dat. The empty file, links and folders add nothing.
    EXPECT_EQ(reported, 300000u + 5u);
    // Zeroed and larger than the value, so the four bytes read back end up as a terminated string.
    char value[8] = {};
    EXPECT_EQ(::getxattr((folder / "copy/empty.txt").c_str(), "user.klt", value, sizeof value), 4);
    EXPECT_STREQ(value, "wert");
    ::chmod((source / "data/readonly").c_str(), 0755);
    ::chmod((folder / "copy/data/readonly").c_str(), 0755);
}

TEST(FileCopyTest, RefusesTargetsThatExistOrLieInsideTheSource) {
    test::TempFolder folder;
    fs::path source = folder / "src";
    test::writeFile(source / "a.txt", "a");
    // A second name for the source: a target below it has a different path but still lies inside,
    // so comparing path texts would not notice it.
    fs::create_directory_symlink(source, folder / "alias");
    const std::string exists = "Datei existiert bereits", inside = "nicht möglich: das Ziel liegt in der Quelle";
    const std::pair<fs::path, std::string> refused[] = {{source, exists},
                                                        {source / "a.txt", exists},
                                                        {source / "sub", inside},
                                                        {folder / "alias/sub", inside},
                                                        {folder / "alias", exists}};
    for (const auto& [target, reason] : refused) {
        const fs::path& into = target;  // clang 14 cannot capture a structured binding
        EXPECT_THAT([&] { FileCopy::copyTree(source, into); }, ThrowsMessage<Error>(HasSubstr(reason))) << target;
    }
    // A refusal must leave the source, the missing folder and the link just as they were.
    EXPECT_EQ(test::readFile(source / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(source / "sub"));
    EXPECT_TRUE(fs::is_symlink(folder / "alias"));
}

TEST(FileCopyTest, FailureLeavesNoPartialTarget) {
    test::TempFolder folder;
    fs::path source = folder / "src";
    // This folder is made read-only below, so if it was copied before the failure, the clean-up
    // has to remove a file from a folder without write permission.
    test::writeFile(source / "done/file", "inhalt");
    ::chmod((source / "done").c_str(), 0555);
    // A named pipe is an entry that copyTree refuses, which makes the copy fail partway.
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0644), 0);
    EXPECT_THAT([&] { FileCopy::copyTree(source, folder / "copy"); },
                ThrowsMessage<Error>(HasSubstr("pipe nicht möglich")));
    // symlink_status does not follow links, so even a dangling link left at the target would be
    // found.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "copy")));
    ::chmod((source / "done").c_str(), 0755);
}

TEST(FileCopyTest, CopyFileFollowsALinkAndRefusesAnExistingTarget) {
    test::TempFolder folder;
    test::writeFile(folder / "a", "neu");
    fs::create_symlink("a", folder / "link");
    FileCopy::copyFile(folder / "link", folder / "copy");
    EXPECT_FALSE(fs::is_symlink(folder / "copy"));
    EXPECT_EQ(test::readFile(folder / "copy"), "neu");
    test::writeFile(folder / "b", "alt");
    // The existing target keeps its old bytes; copyFile does not overwrite.
    EXPECT_THAT([&] { FileCopy::copyFile(folder / "a", folder / "b"); },
                ThrowsMessage<Error>(HasSubstr("/b fehlgeschlagen: Die Datei existiert bereits")));
    EXPECT_EQ(test::readFile(folder / "b"), "alt");
    EXPECT_THAT([&] { FileCopy::copyFile(folder / "missing", folder / "c"); },
                ThrowsMessage<Error>(HasSubstr("/c fehlgeschlagen: Datei oder Verzeichnis nicht gefunden")));
    // A source that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(folder / "c"));
}

}  // namespace
}  // namespace klt
