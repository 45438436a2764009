/*
 * Checks the file helpers against real files in a temporary folder: reading and writing, status,
 * times, renaming, globbing, exclusive creation and flushing to a device. Failing writes,
 * creations and closes turn their errno into an exception through a function that the caller
 * passes in. Several helpers exist in two forms, one that throws with a German message and one
 * that returns an empty optional. The last test needs a mounted loop drive and is skipped without
 * one.
 */
#include "Platform/Files.h"

#include "Platform/FileDescriptor.h"
#include "Support/Drives.h"
#include "Support/TempFolder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include <thread>

namespace klt {
namespace {

// Passed to calls that ought to succeed. It records a test failure and still returns an error,
// because the caller needs one to throw.
SystemError unexpected(int error) {
    ADD_FAILURE() << "write failed: " << error;
    return SystemError("unexpected", error);
}

TEST(FilesTest, WriteAllWritesEveryByte) {
    test::TempFolder folder;
    std::filesystem::path file = folder / "out.bin";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // 3 MiB, that is 3,145,728 bytes. The differing last byte makes a lost or repeated end
    // visible.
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
        // The function gets the errno of the failed write, and what it returns is what writeAll
        // throws, with text and code unchanged.
        Files::writeAll(fd, "abc", [](int error) { return SystemError("kaputt", error); });
        ADD_FAILURE() << "no error";
    } catch (const SystemError& error) {
        EXPECT_STREQ(error.what(), "kaputt");
        EXPECT_EQ(error.code(), EBADF);
    }
    ::close(fd);
}

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(FilesTest, ReadTakesTheWholeFileInPieces) {
    test::TempFolder folder;
    std::string bytes(200'000, 'a');
    // The explicit length keeps the zero byte, which would otherwise end the string. Neither it
    // nor 0xFF, which is not valid UTF-8, may be altered, not even by readText.
    bytes += std::string("\0\xFF", 2);
    fs::path file = test::writeFile(folder / "big.bin", bytes);
    EXPECT_EQ(Files::read(file), bytes);
    EXPECT_EQ(Files::readText(file), bytes);
    size_t pieces = 0;
    std::string joined;
    Files::readChunks(file, [&](std::string_view chunk) {
        // The piece is appended at once, so nothing here relies on the view staying valid after
        // the callback.
        ++pieces;
        joined += chunk;
    });
    EXPECT_EQ(joined, bytes);
    EXPECT_GT(pieces, 1u);
    // An empty file is a successful read of nothing, not an error.
    EXPECT_EQ(Files::read(test::writeFile(folder / "empty", "")), "");
}

TEST(FilesTest, ReadFailsWithTheCauseForWhatIsNoReadableFile) {
    test::TempFolder folder;
    fs::create_directory(folder / "folder");
    fs::create_symlink("nowhere", folder / "dangling");
    struct Case {
        fs::path path;
        std::string cause;
    };
    // On Linux a folder can be opened for reading and fails at the first read, so its cause
    // differs from that of the two paths that lead nowhere.
    for (const Case& c : {Case{folder / "missing", "Datei oder Verzeichnis nicht gefunden"},
                          Case{folder / "folder", "Ist ein Verzeichnis"},
                          Case{folder / "dangling", "Datei oder Verzeichnis nicht gefunden"}}) {
        EXPECT_THAT([&] { Files::read(c.path); },
                    ThrowsMessage<SystemError>(c.path.string() + " kann nicht gelesen werden: " + c.cause));
        // The same failures come back from readText as an empty optional, without the cause.
        EXPECT_EQ(Files::readText(c.path), std::nullopt) << c.path;
    }
}

TEST(FilesTest, StatusDescribesTheEntryItself) {
    test::TempFolder folder;
    fs::path file = test::writeFile(folder / "file", "12345");
    fs::create_symlink("file", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // UTIME_OMIT leaves the access time as it is; just the modification time is set.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    Files::Status status = Files::requireStatus(file);
    EXPECT_EQ(status.type, fs::file_type::regular);
    EXPECT_EQ(status.size, 5);
    // 1,700,000,000 seconds followed by 123,456,789 nanoseconds, so the full precision has to
    // survive.
    EXPECT_EQ(status.modified.time_since_epoch(), std::chrono::nanoseconds(1'700'000'000'123'456'789));
    EXPECT_EQ(Files::status(folder / "link")->type, fs::file_type::symlink);
    // The size of a link is the length of its text: "file" has 4 characters, while the file it
    // leads to has 5 bytes.
    EXPECT_EQ(Files::status(folder / "link")->size, 4);
    EXPECT_EQ(Files::status(folder / "fifo")->type, fs::file_type::fifo);
    EXPECT_EQ(Files::status(folder.path())->type, fs::file_type::directory);

    // A missing entry is an ordinary answer for status and an error for requireStatus.
    EXPECT_EQ(Files::status(folder / "missing"), std::nullopt);
    EXPECT_THAT([&] { Files::requireStatus(folder / "missing"); },
                ThrowsMessage<SystemError>(HasSubstr("missing kann nicht gelesen werden: Datei oder Verzeichnis")));
}

TEST(FilesTest, CreationTimeIsTheBirthNotTheLastChange) {
    test::TempFolder folder;
    // One second of slack, as the clock used for file times can lag slightly behind system_clock.
    auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    fs::path file = test::writeFile(folder / "file", "1");
    // Moves the modification time far into the past, so returning it in place of the birth time
    // would fail the lower bound.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    auto created = Files::creationTime(file);
    if (!created)
        GTEST_SKIP() << "the file system here records no birth times";
    EXPECT_GE(*created, before);
    EXPECT_LE(*created, std::chrono::system_clock::now());
    EXPECT_EQ(Files::creationTime(folder / "missing"), std::nullopt);
}

TEST(FilesTest, AllocatedBytesCountWhatIsOnTheDrive) {
    test::TempFolder folder;
    fs::path sparse = folder / "sparse";
    fs::path full = test::writeFile(folder / "full", std::string(1 << 20, 'x'));
    test::writeFile(sparse, "x");
    // Grows the file from 1 byte to 64 MiB by leaving a hole, which has a size but takes up almost
    // no blocks.
    fs::resize_file(sparse, 64 << 20);
    struct stat info {};
    ASSERT_EQ(::stat(full.c_str(), &info), 0);
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    EXPECT_EQ(Files::requireStatus(full).allocatedBytes, int64_t{info.st_blocks} * 512);
    EXPECT_GE(Files::requireStatus(full).allocatedBytes, 1 << 20);
    EXPECT_EQ(Files::requireStatus(sparse).size, 64 << 20);
    EXPECT_LT(Files::requireStatus(sparse).allocatedBytes, 1 << 20);
}

TEST(FilesTest, ExistsFollowsLinks) {
    test::TempFolder folder;
    test::writeFile(folder / "file", "");
    fs::create_symlink("file", folder / "link");
    fs::create_symlink("nowhere", folder / "dangling");
    EXPECT_TRUE(Files::exists(folder / "file"));
    EXPECT_TRUE(Files::exists(folder / "link"));
    EXPECT_FALSE(Files::exists(folder / "dangling"));
    // A path that goes through a regular file fails with a different error than a missing one, and
    // must also count as not existing.
    EXPECT_FALSE(Files::exists(folder / "file/below"));
}

TEST(FilesTest, RenameReplacesTheTargetAndNamesBothPathsOnFailure) {
    test::TempFolder folder;
    fs::path from = test::writeFile(folder / "new", "neu");
    fs::path to = test::writeFile(folder / "old", "alt");
    Files::rename(from, to);
    EXPECT_EQ(test::readFile(to), "neu");
    EXPECT_FALSE(Files::existsOrIsLink(from));
    // The first rename has moved the source away, so the same call now fails for want of it.
    EXPECT_THAT([&] { Files::rename(from, to); },
                ThrowsMessage<SystemError>(from.string() + " kann nicht in " + to.string() +
                                           " umbenannt werden: Datei oder Verzeichnis nicht gefunden"));
}

TEST(FilesTest, GlobListsMatchesInByteOrder) {
    test::TempFolder folder;
    for (const char* name : {"b.txt", "B.txt", "a.txt", "\xC3\xA4.txt", "c.log"})
        test::writeFile(folder / name, "");
    const std::string base = folder.path().string() + "/";
    // Upper case sorts before lower case, and the umlaut, which starts with byte 0xC3, after all
    // ASCII letters. A locale's order would mix them differently.
    EXPECT_EQ(Files::glob(base + "*.txt"),
              (std::vector<std::string>{base + "B.txt", base + "a.txt", base + "b.txt", base + "\xC3\xA4.txt"}));
    EXPECT_EQ(Files::glob(base + "?.log"), std::vector<std::string>{base + "c.log"});
    // No match gives an empty list, not the pattern itself.
    EXPECT_EQ(Files::glob(base + "*.ini"), std::vector<std::string>{});
}

TEST(FilesTest, CreateNewNeverOpensWhatIsThere) {
    test::TempFolder folder;
    test::writeFile(folder / "file", "alt");
    fs::create_symlink("nowhere", folder / "dangling");
    // A dangling link counts as taken too: the call must fail with EEXIST and not create the file
    // that the link points to.
    for (const char* name : {"file", "dangling"}) {
        int failed = 0;
        EXPECT_THROW(FileDescriptor::createNew(folder / name, fs::perms::owner_all,
                                               [&](int error) {
                                                   failed = error;
                                                   return SystemError("kaputt", error);
                                               }),
                     SystemError);
        EXPECT_EQ(failed, EEXIST) << name;
    }
    EXPECT_FALSE(Files::existsOrIsLink(folder / "nowhere"));

    // The mode applies to later opens, so the new descriptor can be written although the file is
    // read-only for its owner.
    FileDescriptor created = FileDescriptor::createNew(folder / "new", fs::perms::owner_read, unexpected);
    Files::writeAll(created.get(), "neu", unexpected);
    created.close(unexpected);
    EXPECT_FALSE(created.isOpen());
    EXPECT_EQ(test::readFile(folder / "new"), "neu");
    EXPECT_EQ(fs::status(folder / "new").permissions(), fs::perms::owner_read);
}

TEST(FilesTest, WritebackAndSyncPutCachedWritesOnTheDevice) {
    test::TempFolder folder;
    test::LoopDrive drive(folder / "drive.img", folder / "drive", "5a1e0000-0000-4000-8000-000000000001", "KLTSYNC");
    if (!drive.mounted())
        GTEST_SKIP() << "needs root and a loop device";
    // Long before the cache would write it by itself (30 s), and without a wait.
    const std::string early = "written back early: " + std::string(3000, 'w');
    test::writeFile(folder / "drive/game/early.pak", early);
    Files::startWriteback(folder / "drive/game/early.pak");
    // At most 100 polls of 50 ms, about five seconds and well below the 30 seconds after which the
    // cache would write by itself.
    for (int poll = 0; poll < 100 && !drive.deviceHolds(early); ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(drive.deviceHolds(early));
    // Starting the writeback is a hint that may fail silently, unlike syncFileSystem below.
    EXPECT_NO_THROW(Files::startWriteback(folder / "missing"));

    // Worded differently from the first text, so finding it on the device cannot be due to the
    // earlier file.
    const std::string bytes = "only in the cache until synced: " + std::string(3000, 's');
    test::writeFile(folder / "drive/game/data.pak", bytes);
    Files::syncFileSystem(folder / "drive/game");
    // Checked without polling, since the data must be on the device by the time syncFileSystem
    // returns.
    EXPECT_TRUE(drive.deviceHolds(bytes));

    std::filesystem::path missing = folder / "missing";
    EXPECT_THAT([&] { Files::syncFileSystem(missing); },
                ThrowsMessage<SystemError>("Daten in " + missing.string() +
                                           " können nicht auf das Laufwerk geschrieben werden: Datei oder Verzeichnis "
                                           "nicht gefunden"));
}

}  // namespace
}  // namespace klt
