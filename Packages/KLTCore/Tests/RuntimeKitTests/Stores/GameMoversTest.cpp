/*
 * Exercises moving games between folders and drives: Steam games with their manifest and shader
 * cache, and other game folders that are replaced by a link. A move copies into a staging folder
 * beside the target, syncs the target's drive, puts the copy in its place and only then lets go of
 * the source. A run that breaks off can therefore be repeated, and the tests do so from many
 * points of failure. Free space, clock, waits, syncs and file copies pass through a replaceable
 * system object, while the files themselves are real.
 */
#include "RuntimeKit/Stores/GameMovers.h"

#include "Platform/Cancellation.h"
#include "Platform/FileCopy.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readFile;
using test::TempFolder;
using test::writeFile;
using MoveError = SteamGameMover::MoveError;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

// The space check wants this much left free beyond the bytes to copy. It is a binary unit, whereas
// the error messages count in decimal GB.
constexpr int64_t GiB = int64_t{1} << 30;

// The real clone-or-copy behind seams for free space, the clock, waits and
// copies that fail.
struct FakeSystem {
    // Starts as the real system, and the constructor then swaps five of its functions. Anything
    // not swapped keeps working for real.
    MoveSystem system = MoveSystem::real();
    // Empty means the free space is unknown, which the space check lets pass.
    std::optional<int64_t> free;
    // Stands still except when a copy adds tickPerCopy or a test moves it, so throttling can be
    // checked exactly.
    std::chrono::steady_clock::time_point clock{};
    std::chrono::nanoseconds tickPerCopy{};
    std::vector<std::chrono::milliseconds> sleeps;
    std::vector<std::string> copied;  // file names, one per attempt
    std::function<bool(const fs::path&)> fails = [](const fs::path&) { return false; };
    // Without a value, a failing attempt writes nothing and does not touch the target's folder.
    std::optional<std::uintmax_t> failAfter;  // bytes written before a failing attempt breaks off
    int failure = EIO;  // the errno of a failing attempt
    std::function<void(const fs::path&)> onCopy = [](const fs::path&) {};
    std::vector<fs::path> syncs;
    std::function<void(const fs::path&)> onSync = [](const fs::path&) {};

    FakeSystem() {
        system.freeBytes = [this](const fs::path&) { return free; };
        system.now = [this] { return clock; };
        // The wait is recorded and returns at once, so tests can check half a minute of waiting
        // without spending it.
        system.sleep = [this](std::chrono::milliseconds duration, const std::stop_token&) {
            sleeps.push_back(duration);
        };
        system.syncFileSystem = [this](const fs::path& path) {
            syncs.push_back(path);
            onSync(path);
        };
        // The attempt is recorded and the hook runs before the outcome is decided, so failed
        // attempts are counted too. A copy that is not meant to fail is done by the real routine.
        system.copyFile = [this](const fs::path& from, const fs::path& to,
                                 const std::function<void(std::uintmax_t)>& written) {
            copied.push_back(from.filename().string());
            onCopy(from);
            clock += tickPerCopy;
            if (!fails(from))
                return FileCopy::copyFile(from, to, written);
            // Imitates a copy that breaks off: part of the file is there and its bytes are already
            // reported when the error arrives. The caller has to take those bytes back.
            if (failAfter) {
                writeFile(to, readFile(from).substr(0, *failAfter));
                written(*failAfter);
            }
            throw systemError("Kopieren fehlgeschlagen", failure);
        };
    }
    // The functions above hold a pointer to this object. A copy of it would go on recording into
    // the first one.
    FakeSystem(const FakeSystem&) = delete;
};

void setModificationTime(const fs::path& path, fs::file_time_type time) {
    fs::last_write_time(path, time);
}

// A Steam library with one game: manifest, game folder with a nested folder,
// a relative link, a ".DS_Store" and a FIFO, and a shader cache.
struct SteamGame {
    // Must come before the paths and the mover, because members are initialised in the order of
    // their declaration and those are built from it.
    TempFolder temp;
    fs::path from = temp / "main/steamapps";
    fs::path to = temp / "library/SteamLibrary/steamapps";
    SteamGameMover mover{"42", "Game", from, to};

    SteamGame() {
        writeFile(from / "appmanifest_42.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"42\"\n}\n");
        writeFile(from / "common/Game/game.exe", std::string(3000, 'x'));
        writeFile(from / "common/Game/data/a.pak", std::string(5000, 'a'));
        writeFile(from / "common/Game/data/b.pak", "b");
        writeFile(from / "common/Game/.DS_Store", "finder");
        fs::create_symlink("data/a.pak", from / "common/Game/link.pak");
        ::mkfifo((from / "common/Game/pipe").c_str(), 0600);
        writeFile(from / "shadercache/42/cache.bin", std::string(700, 'c'));
        // A second game in the same library shows that a move deletes only what belongs to its own
        // game.
        writeFile(from / "common/Other/keep.txt", "another game");
    }
    // The sum is 8701 bytes. The manifest, the ".DS_Store" and the link are left out, and the FIFO
    // has no content to count.
    int64_t total() const { return 3000 + 5000 + 1 + 700; }
};

TEST(GameMoversTest, SteamGameArrivesWholeWithTheManifestLast) {
    SteamGame game;
    FakeSystem fake;
    // Every file copy sees the manifest still at the source and not yet at the target.
    int checks = 0;
    fake.onCopy = [&](const fs::path&) {
        EXPECT_TRUE(fs::exists(game.from / "appmanifest_42.acf"));
        EXPECT_FALSE(fs::exists(game.to / "appmanifest_42.acf"));
        ++checks;
    };
    // Read before the move, as the source file is gone afterwards.
    auto mtime = fs::last_write_time(game.from / "common/Game/data/a.pak");
    std::vector<MoveProgress> reports;
    game.mover.run([&](const MoveProgress& progress) { reports.push_back(progress); }, {}, fake.system);

    // The four copies are game.exe, a.pak, b.pak and cache.bin. The manifest does not pass through
    // this copy function.
    EXPECT_EQ(checks, 4);
    fs::path moved = game.to / "common/Game";
    EXPECT_EQ(readFile(moved / "data/a.pak"), std::string(5000, 'a'));
    EXPECT_EQ(fs::last_write_time(moved / "data/a.pak"), mtime);
    EXPECT_EQ(fs::read_symlink(moved / "link.pak"), "data/a.pak");
    EXPECT_FALSE(fs::exists(moved / ".DS_Store"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(moved / "pipe")));
    EXPECT_EQ(readFile(game.to / "shadercache/42/cache.bin").size(), 700u);
    EXPECT_TRUE(fs::exists(game.to / "appmanifest_42.acf"));
    // The source has no workshop folder, so none may appear at the target.
    EXPECT_FALSE(fs::exists(game.to / "workshop"));
    // The staging folder has become the game folder and must not remain beside it.
    EXPECT_FALSE(fs::exists(game.to / "common/Game.klt-move"));

    EXPECT_FALSE(fs::exists(game.from / "appmanifest_42.acf"));
    EXPECT_FALSE(fs::exists(game.from / "common/Game"));
    EXPECT_FALSE(fs::exists(game.from / "shadercache/42"));
    EXPECT_TRUE(fs::exists(game.from / "common/Other/keep.txt"));

    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), (MoveProgress{0, game.total()}));
    EXPECT_EQ(reports.back(), (MoveProgress{game.total(), game.total()}));
}

// Steam under Wine writes its entries in any letter case; at the target an
// entry keeps the case it already has.
TEST(GameMoversTest, SteamEntriesAreFoundWhateverTheirLetterCase) {
    TempFolder temp;
    // The source and the target spell their entries differently, which matters on a file system
    // that tells upper from lower case.
    fs::path from = temp / "main/SteamApps", to = temp / "library/steamapps";
    writeFile(from / "AppManifest_42.ACF", "\"AppState\"\n{\n}\n");
    writeFile(from / "Common/game/game.exe", "exe");
    writeFile(from / "ShaderCache/42/cache.bin", "cache");
    writeFile(to / "Common/Other/keep.txt", "another game");
    FakeSystem fake;
    SteamGameMover{"42", "Game", from, to}.run({}, {}, fake.system);
    // The target's existing "Common" is kept, while the game folder takes the name the mover was
    // given, "Game", instead of the source's "game".
    EXPECT_EQ(readFile(to / "Common/Game/game.exe"), "exe");
    EXPECT_EQ(readFile(to / "shadercache/42/cache.bin"), "cache");
    EXPECT_EQ(readFile(to / "appmanifest_42.acf"), "\"AppState\"\n{\n}\n");
    // A second folder differing only in case would split the library in two.
    EXPECT_FALSE(fs::exists(to / "common"));
    // The manifest is gone, but the shared folders stay even when the move has emptied them.
    EXPECT_EQ(test::names(from), (std::vector<std::string>{"Common", "ShaderCache"}));
    EXPECT_TRUE(fs::is_empty(from / "Common"));
}

TEST(GameMoversTest, FailedSteamMoveKeepsTheGameAtTheSourceAndResumes) {
    SteamGame game;
    FakeSystem fake;
    fake.fails = [](const fs::path& file) { return file.filename() == "b.pak"; };
    EXPECT_THAT([&] { game.mover.run({}, {}, fake.system); },
                ThrowsMessage<MoveError>(
                    "„b.pak“ ließ sich nicht kopieren (Eingabe-/Ausgabefehler). War die SSD kurz getrennt? "
                    "Einfach erneut verschieben – bereits kopierte Dateien werden übersprungen, das Original ist "
                    "unverändert."));
    // Three attempts, each failed one but the last followed by a wait for the drive.
    EXPECT_EQ(std::count(fake.copied.begin(), fake.copied.end(), "b.pak"), 3);
    // The target's folder is present the whole time, so each wait is just the one second and no
    // checks for a lost drive come before it.
    EXPECT_EQ(fake.sleeps, (std::vector<std::chrono::milliseconds>{1s, 1s}));
    EXPECT_TRUE(fs::exists(game.from / "appmanifest_42.acf"));
    EXPECT_TRUE(fs::exists(game.from / "common/Game/data/b.pak"));
    EXPECT_FALSE(fs::exists(game.to / "appmanifest_42.acf"));
    // Finished files stay in staging after a failure, and the next run builds on them.
    fs::path staging = game.to / "common/Game.klt-move";
    ASSERT_TRUE(fs::exists(staging / "data/a.pak"));

    // A staged file whose time is 2 s off is copied again; the others are skipped.
    setModificationTime(staging / "data/a.pak", fs::last_write_time(staging / "data/a.pak") + 2s);
    // Forgets the first run's attempts so that the list below shows only what the second run
    // copied.
    fake.copied.clear();
    fake.fails = [](const fs::path&) { return false; };
    game.mover.run({}, {}, fake.system);
    std::sort(fake.copied.begin(), fake.copied.end());
    // a.pak has the wrong time, b.pak never arrived, and cache.bin was not reached before the
    // failure. Only game.exe is skipped. The list was sorted because the order in which a folder
    // is read is not fixed.
    EXPECT_EQ(fake.copied, (std::vector<std::string>{"a.pak", "b.pak", "cache.bin"}));
    EXPECT_EQ(readFile(game.to / "common/Game/data/b.pak"), "b");
    EXPECT_FALSE(fs::exists(game.from / "common/Game"));
}

TEST(GameMoversTest, StaleStagingEntriesAreRemovedAndNeverWrittenThrough) {
    SteamGame game;
    FakeSystem fake;
    TempFolder outside;
    fs::path staging = game.to / "common/Game.klt-move";
    // Left by an earlier run before an update renamed and removed files.
    writeFile(staging / "data/old.pak", "old");
    writeFile(staging / "gone/file.txt", "gone");
    // The source has a real folder "sub" where staging holds a link of that name.
    fs::create_directories(game.from / "common/Game/sub");
    writeFile(game.from / "common/Game/sub/new.txt", "new");
    // If the copy followed this link, new.txt would land in the outside folder.
    fs::create_symlink(outside.path(), staging / "sub");
    // The source has a FIFO under this name, which is not moved, so the staged file has no
    // counterpart and must go.
    writeFile(staging / "pipe", "was a file once");

    game.mover.run({}, {}, fake.system);
    fs::path moved = game.to / "common/Game";
    EXPECT_FALSE(fs::exists(moved / "data/old.pak"));
    EXPECT_FALSE(fs::exists(moved / "gone"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(moved / "pipe")));
    // The status of the entry itself is asked for, since a link to a folder would otherwise pass
    // as a folder.
    EXPECT_EQ(fs::symlink_status(moved / "sub").type(), fs::file_type::directory);
    EXPECT_EQ(readFile(moved / "sub/new.txt"), "new");
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(GameMoversTest, StopRequestEndsTheMoveBetweenFilesAndItResumes) {
    SteamGame game;
    FakeSystem fake;
    std::stop_source stop;
    // The request arrives during the first copy. That file is still finished, and the move ends
    // before the next one.
    fake.onCopy = [&](const fs::path&) { stop.request_stop(); };
    EXPECT_THROW(game.mover.run({}, stop.get_token(), fake.system), Cancelled);
    EXPECT_EQ(fake.copied.size(), 1u);
    EXPECT_TRUE(fs::exists(game.from / "appmanifest_42.acf"));
    EXPECT_TRUE(fs::exists(game.from / "common/Game/game.exe"));

    fake.onCopy = [](const fs::path&) {};
    game.mover.run({}, {}, fake.system);
    // The count covers both runs: one file before the stop and the three others after it, so the
    // finished file was not copied again.
    EXPECT_EQ(fake.copied.size(), 4u);
    EXPECT_TRUE(fs::exists(game.to / "appmanifest_42.acf"));
}

TEST(GameMoversTest, SpaceIsCheckedWithTheReserveAndWhatIsStaged) {
    FakeSystem fake;
    fs::path folder = fs::temp_directory_path();
    struct Case {
        int64_t needed;
        std::optional<int64_t> free;
        const char* error;
    };
    // Needed space is the bytes to copy plus the reserve, rounded up for display, while free space
    // is rounded down. For 264,000,000 bytes that is 1,337,741,824, shown as 1.4 GB, and
    // 272,000,000 free shows as 0.2 GB. Ordinary rounding could print the same number twice when a
    // single byte is missing.
    for (const Case& test : std::vector<Case>{
             {2'500'000'000, 2'500'000'000 + GiB, nullptr},
             {2'500'000'000, 2'500'000'000 + GiB - 1, "Zu wenig Platz am Ziel: 3.6 GB nötig, 3.5 GB frei"},
             {0, GiB - 1, "Zu wenig Platz am Ziel: 1.1 GB nötig, 1.0 GB frei"},
             {264'000'000, 272'000'000, "Zu wenig Platz am Ziel: 1.4 GB nötig, 0.2 GB frei"},
             {-5, GiB, nullptr},
             {int64_t{1} << 50, std::nullopt, nullptr},
         }) {
        fake.free = test.free;
        try {
            LinkedFolderMover::checkSpace(test.needed, folder, fake.system);
            // Reached only when the check did not throw, which is right just for the cases without
            // a message.
            EXPECT_EQ(test.error, nullptr) << test.needed;
        } catch (const MoveError& error) {
            ASSERT_NE(test.error, nullptr) << error.what();
            EXPECT_STREQ(error.what(), test.error);
        }
    }

    // A resumed move needs only what is not staged yet.
    SteamGame game;
    FakeSystem resumed;
    // Same size as the source file and written at nearly the same time, so it counts as already
    // copied.
    writeFile(game.to / "shadercache/42.klt-move/cache.bin", std::string(700, 'c'));
    // With 700 of 8701 bytes staged, 8001 remain. One byte less than that plus the reserve must be
    // refused, and the exact amount below must pass.
    resumed.free = game.total() - 700 + GiB - 1;
    EXPECT_THAT([&] { game.mover.run({}, {}, resumed.system); },
                ThrowsMessage<MoveError>(HasSubstr("Zu wenig Platz am Ziel")));
    // The refusal comes before the first copy, not halfway through.
    EXPECT_TRUE(resumed.copied.empty());
    resumed.free = game.total() - 700 + GiB;
    game.mover.run({}, {}, resumed.system);
    EXPECT_TRUE(fs::exists(game.to / "appmanifest_42.acf"));
}

TEST(GameMoversTest, ProgressStartsAtZeroEndsAtTotalAndIsThrottled) {
    TempFolder temp;
    for (int file = 0; file < 12; ++file)
        writeFile(temp / "game" / ("f" + std::to_string(file)), std::string(100, 'x'));
    FakeSystem fake;
    fake.clock += 1s;
    // Two copies take 180 ms and three take 270 ms, which lie on either side of the 200 ms that
    // must pass between reports.
    fake.tickPerCopy = 90ms;
    std::vector<std::pair<MoveProgress, std::chrono::steady_clock::time_point>> reports;
    LinkedFolderMover::moveOut(
        temp / "game", temp / "library/Battle.net/game",
        [&](const MoveProgress& progress) { reports.emplace_back(progress, fake.clock); }, {}, fake.system);

    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports.front().first, (MoveProgress{0, 1200}));
    EXPECT_EQ(reports.back().first, (MoveProgress{1200, 1200}));
    // The opening and closing reports are not throttled, so the loop compares only the ones in
    // between.
    for (size_t index = 2; index + 1 < reports.size(); ++index) {
        EXPECT_GT(reports[index].second - reports[index - 1].second, 200ms);
        EXPECT_GE(reports[index].first.copied, reports[index - 1].first.copied);
    }
    // 12 copies 90 ms apart: one report at once, then one every third copy.
    EXPECT_EQ(reports.size(), 2u + 4u);
}

TEST(GameMoversTest, ReporterTakesBackFailedBytesWithinZeroAndTotal) {
    std::chrono::steady_clock::time_point clock{};
    std::vector<MoveProgress> reports;
    SteamGameMover::Reporter reporter(
        100, [&](const MoveProgress& p) { reports.push_back(p); }, [&] { return clock; });
    // At 300 ms the sum 50 is reported. At 400 ms it is 60, but only 100 ms have passed, so
    // nothing is sent. At 600 ms it would be -20 and shows as 0, and at 900 ms the added 200 shows
    // as 100. The clock is set before each add because the reporter reads it there.
    for (auto [at, delta] : std::vector<std::pair<std::chrono::milliseconds, int64_t>>{
             {300ms, 50}, {400ms, 10}, {600ms, -80}, {900ms, 200}})
        clock = std::chrono::steady_clock::time_point(at), reporter.add(delta);
    EXPECT_EQ(reports, (std::vector<MoveProgress>{{50, 100}, {0, 100}, {100, 100}}));

    // A total of zero or less counts as finished, which avoids a division by zero. Other results
    // are held between 0 and 1, so -3 of 100 gives 0 and 300 of 100 gives 1.
    for (auto [progress, fraction] : std::vector<std::pair<MoveProgress, double>>{
             {{0, 0}, 1.0}, {{5, -1}, 1.0}, {{50, 100}, 0.5}, {{-3, 100}, 0.0}, {{300, 100}, 1.0}})
        EXPECT_DOUBLE_EQ(progress.fraction(), fraction);
}

TEST(GameMoversTest, FileThatBreaksOffIsRetriedAfterWaitingForTheDrive) {
    TempFolder temp;
    fs::path source = writeFile(temp / "src/big.bin", std::string(10000, 'b'));
    FakeSystem fake;
    int failing = 2;
    // True for the first two attempts and false from then on, so the third one really copies.
    fake.fails = [&](const fs::path&) { return failing-- > 0; };
    // Writing the partial file also creates the "dst" folder, which the third attempt's real copy
    // needs.
    fake.failAfter = 4000;
    int64_t copied = 0;
    std::vector<int64_t> deltas;
    // A negative delta takes back the bytes of a failed attempt, as otherwise the total would pass
    // 10000.
    auto count = [&](int64_t delta) { copied += delta, deltas.push_back(delta); };
    SteamGameMover::copyFileResumable(source, temp / "dst/big.bin", 10000, count, {}, fake.system);
    EXPECT_EQ(copied, 10000);
    EXPECT_EQ(readFile(temp / "dst/big.bin"), readFile(source));
    // Each failed attempt reports 4000 bytes and then withdraws them before the next begins.
    EXPECT_EQ((std::vector<int64_t>(deltas.begin(), deltas.begin() + 4)),
              (std::vector<int64_t>{4000, -4000, 4000, -4000}));

    // With the drive gone, each wait checks 15 times, 2 s apart, then waits 1 s more.
    fake.sleeps.clear();
    // The simulated failures are used up by now. The attempts below fail in the real copy, because
    // the folder "gone" was never made.
    fake.copied.clear();
    EXPECT_THAT(
        [&] { SteamGameMover::copyFileResumable(source, temp / "gone/big.bin", 10000, count, {}, fake.system); },
        ThrowsMessage<MoveError>(HasSubstr("„big.bin“ ließ sich nicht kopieren")));
    EXPECT_EQ(fake.copied.size(), 3u);
    // One wait comes to 15 checks of 2 s and one last second, 31 s in all. It occurs twice,
    // between the three attempts.
    std::vector<std::chrono::milliseconds> wait(15, 2s);
    wait.push_back(1s);
    std::vector<std::chrono::milliseconds> both = wait;
    both.insert(both.end(), wait.begin(), wait.end());
    EXPECT_EQ(fake.sleeps, both);
}

// Only a drive that went away is asked about; a full one says it is full.
TEST(GameMoversTest, FailedFileNamesTheCauseTheUserCanMend) {
    TempFolder temp;
    fs::path source = writeFile(temp / "src/big.bin", "bytes");
    const std::string gone = "War die SSD kurz getrennt? ", full = "Das Ziel ist voll";
    // ENOENT appears twice on purpose. With the target's folder missing it is taken for a lost
    // drive, but with the folder present it is an ordinary failure.
    const struct {
        int failure;
        const char* target;
        std::string advice;
        bool asksForTheDrive;
    } cases[] = {
        {EIO, "dst/big.bin", gone, true},
        {ENODEV, "dst/big.bin", gone, true},
        {ENXIO, "dst/big.bin", gone, true},
        {ENOENT, "gone/big.bin", gone, true},
        {ENOSPC, "dst/big.bin", full, false},
        {EDQUOT, "dst/big.bin", full, false},
        {EACCES, "dst/big.bin", "). Einfach erneut verschieben", false},
        {ENOENT, "dst/big.bin", "). Einfach erneut verschieben", false},
    };
    // Only "dst" is made. "gone" stays missing, as the failing attempts write nothing.
    fs::create_directories(temp / "dst");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.failure) + " " + c.target);
        FakeSystem fake;
        fake.fails = [](const fs::path&) { return true; };
        fake.failure = c.failure;
        try {
            SteamGameMover::copyFileResumable(
                source, temp / c.target, 5, [](int64_t) {}, {}, fake.system);
            ADD_FAILURE() << "copied";
        } catch (const MoveError& error) {
            const std::string message = error.what();
            EXPECT_THAT(message, HasSubstr("„big.bin“ ließ sich nicht kopieren (" + errnoText(c.failure) + ")"));
            EXPECT_THAT(message, HasSubstr(c.advice));
            // Checked in both directions, so a full drive or a denied access must not send the
            // user looking for a loose cable.
            EXPECT_EQ(message.find(gone) != std::string::npos, c.asksForTheDrive);
            EXPECT_THAT(message, HasSubstr("das Original ist unverändert."));
        }
    }
}

TEST(GameMoversTest, SteamMoveRefusesWhatItCannotMoveSafely) {
    SteamGame game;
    FakeSystem fake;
    const std::string folderName = "Ungültiger Installationsordner „", appIdText = "Ungültige Steam-App-ID „";
    struct Case {
        std::string appId, folder, message;
    };
    // An empty name would mean the shared "common" folder itself, and ".." or a slash would lead
    // to some other folder. An app id must consist of digits, because it becomes part of file and
    // folder names.
    for (const Case& c : std::vector<Case>{{"42", "", folderName + "“"},
                                           {"42", "..", folderName + "..“"},
                                           {"42", "a/b", folderName + "a/b“"},
                                           {"4x2", "Game", appIdText + "4x2“"},
                                           {"", "Game", appIdText + "“"}}) {
        SteamGameMover bad{c.appId, c.folder, game.from, game.to};
        EXPECT_THAT([&] { bad.run({}, {}, fake.system); }, ThrowsMessage<Error>(HasSubstr(c.message)))
            << c.appId << " " << c.folder;
    }
    EXPECT_TRUE(fake.copied.empty());
    // The names are checked before anything is created at the target.
    EXPECT_FALSE(fs::exists(game.to));

    // Into its own folder: nothing copied, nothing deleted.
    for (const fs::path& target : {game.from, game.from / "../steamapps/", game.from / "common"}) {
        // The targets are the source itself, the same folder spelled with ".." and a trailing
        // slash, and a folder inside it. Comparing the plain text would miss the second.
        SteamGameMover same{"42", "Game", game.from, target};
        EXPECT_THAT(
            [&] { same.run({}, {}, fake.system); },
            ThrowsMessage<MoveError>(HasSubstr("“ liegt in „" + game.from.string() + "“ – es wurde nichts verschoben")))
            << target;
    }
    EXPECT_THAT(
        [&] {
            // Copying a folder into itself would have the copy read its own output, and deleting
            // the source afterwards would take the copy with it.
            LinkedFolderMover::moveOut(game.from / "common/Game", game.from / "common/Game/inner", {}, {}, fake.system);
        },
        ThrowsMessage<MoveError>(
            HasSubstr("“ liegt in „" + (game.from / "common/Game").string() + "“ – es wurde nichts verschoben")));
    EXPECT_TRUE(fake.copied.empty());
    EXPECT_TRUE(fs::exists(game.from / "appmanifest_42.acf"));

    // With the manifest at neither end there is no sign of an earlier move to finish, so the run
    // stops and the game folder stays.
    fs::remove(game.from / "appmanifest_42.acf");
    EXPECT_THAT([&] { game.mover.run({}, {}, fake.system); },
                ThrowsMessage<MoveError>("Steam-Manifest fehlt in " + game.from.string()));
    EXPECT_TRUE(fs::exists(game.from / "common/Game/game.exe"));
}

TEST(GameMoversTest, SteamMoveThatFailedWhileDeletingTheSourceFinishes) {
    SteamGame game;
    FakeSystem fake;
    game.mover.run({}, {}, fake.system);
    // The source's items as they were before a deletion broke off.
    SteamGameMover back{"42", "Game", game.to, game.from};
    // Puts the game folder back without its manifest, which is how a source looks when its
    // deletion broke off after the manifest had gone.
    FileCopy::copyTree(game.to / "common/Game", game.from / "common/Game");
    // The manifest at the target marks the copy as complete, so this run only clears away the rest
    // of the source instead of reporting a missing manifest.
    game.mover.run({}, {}, fake.system);
    EXPECT_FALSE(fs::exists(game.from / "common/Game"));
    EXPECT_TRUE(fs::exists(game.to / "common/Game/game.exe"));

    // The finished game can be moved again in the other direction, with source and target
    // exchanged.
    back.run({}, {}, fake.system);
    EXPECT_TRUE(fs::exists(game.from / "appmanifest_42.acf"));
    EXPECT_FALSE(fs::exists(game.to / "common/Game"));
}

TEST(GameMoversTest, VerifyComparesFilesAndBytes) {
    TempFolder temp;
    writeFile(temp / "a/one", "1");
    writeFile(temp / "a/two", "22");
    writeFile(temp / "b/one", "1");
    writeFile(temp / "c/one", "1");
    writeFile(temp / "c/two", "2");
    // The folder layout differs from "a" on purpose: verify compares the number of files and the
    // sum of their bytes, not their paths.
    writeFile(temp / "d/x/one", "1");
    writeFile(temp / "d/._two", "22");
    writeFile(temp / "d/two", "22");
    fs::create_symlink(temp / "a", temp / "d/link");
    EXPECT_THAT([&] { LinkedFolderMover::verify(temp / "a", temp / "b"); },
                ThrowsMessage<MoveError>("Kopie unvollständig (1/2 Dateien) – Original bleibt erhalten"));
    // Both sides have two files, but 3 bytes face 2. The message counts files, so it reads 2/2
    // although the check failed.
    EXPECT_THAT([&] { LinkedFolderMover::verify(temp / "a", temp / "c"); },
                ThrowsMessage<MoveError>("Kopie unvollständig (2/2 Dateien) – Original bleibt erhalten"));
    // The "._two" file and the link are left out of the count, so "d" matches with two files and 3
    // bytes.
    LinkedFolderMover::verify(temp / "a", temp / "d");
    // A single file counts as one file with its size, and a missing path as nothing rather than an
    // error.
    EXPECT_EQ(SteamGameMover::stats(temp / "a/two"), (SteamGameMover::Stats{1, 2}));
    EXPECT_EQ(SteamGameMover::stats(temp / "missing"), (SteamGameMover::Stats{0, 0}));
}

// A game folder inside a Wine prefix, with 5000 bytes in two files and a relative link between
// them. The target lies inside the library, as moving back in requires.
struct LinkedGame {
    TempFolder temp;
    fs::path folder = temp / "prefix/drive_c/Program Files (x86)/Game";
    fs::path library = temp / "library";
    fs::path target = library / "Battle.net/Game";

    LinkedGame() {
        writeFile(folder / "Game.exe", std::string(2000, 'g'));
        writeFile(folder / "Data/data.001", std::string(3000, 'd'));
        fs::create_symlink("Data/data.001", folder / "current");
    }
};

TEST(GameMoversTest, LinkedFolderMovesOutBehindALinkAndBackIn) {
    LinkedGame game;
    FakeSystem fake;
    std::vector<MoveProgress> reports;
    auto record = [&](const MoveProgress& progress) { reports.push_back(progress); };
    LinkedFolderMover::moveOut(game.folder, game.target, record, {}, fake.system);
    // The old path now leads to the new place, so the game is still found where it was installed.
    EXPECT_EQ(fs::read_symlink(game.folder), game.target);
    EXPECT_EQ(readFile(game.target / "Data/data.001").size(), 3000u);
    EXPECT_EQ(fs::read_symlink(game.target / "current"), "Data/data.001");
    EXPECT_FALSE(fs::exists(LinkedFolderMover::parkedPath(game.folder)));
    EXPECT_FALSE(fs::exists(SteamGameMover::stagingPath(game.target)));
    EXPECT_EQ(reports.front(), (MoveProgress{0, 5000}));
    EXPECT_EQ(reports.back(), (MoveProgress{5000, 5000}));

    // The target is not passed in; it is read from the link that the move out left behind.
    LinkedFolderMover::moveIn(game.folder, game.library, {}, {}, fake.system);
    // Asks about the entry itself, because a link to the game would also look like a folder.
    EXPECT_EQ(fs::symlink_status(game.folder).type(), fs::file_type::directory);
    EXPECT_EQ(readFile(game.folder / "Game.exe").size(), 2000u);
    EXPECT_FALSE(fs::exists(game.target));
    // On the way in it is the link that gets parked. Its target is deleted by now, so a plain
    // exists check would miss a leftover link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(LinkedFolderMover::parkedPath(game.folder))));

    // A real folder is no link: nothing is copied.
    size_t copies = fake.copied.size();
    EXPECT_THAT([&] { LinkedFolderMover::moveIn(game.folder, game.library, {}, {}, fake.system); },
                ThrowsMessage<Error>(HasSubstr("/Game ist keine lesbare symbolische Verknüpfung")));
    EXPECT_EQ(fake.copied.size(), copies);
    // Even an empty staging folder would show that the refusal came too late.
    EXPECT_FALSE(fs::exists(SteamGameMover::stagingPath(game.folder)));
}

TEST(GameMoversTest, MoveInRefusesALinkThatLeadsOutOfTheLibrary) {
    LinkedGame game;
    FakeSystem fake;
    fs::path elsewhere = game.temp / "elsewhere/Game";
    writeFile(elsewhere / "precious.txt", "keep");
    fs::create_directories(game.library / "Battle.net");
    // A folder link inside the library that leads out of it. A path through it looks as if it
    // belonged to the library.
    fs::create_symlink(game.temp / "elsewhere", game.library / "Battle.net/escape");
    fs::path link = game.temp / "prefix/drive_c/Linked";
    // The targets are a folder outside, one reached through the link, one reached by "..", and the
    // library itself. The middle two begin with the library's path, so the resolved location has
    // to decide. Moving the library itself would delete it from the drive.
    for (fs::path target : {elsewhere, game.library / "Battle.net/escape/Game",
                            game.library / "Battle.net/../../elsewhere/Game", game.library}) {
        // Removes the link and not what it points to, and does nothing on the first round.
        fs::remove(link);
        fs::create_symlink(target, link);
        EXPECT_THAT([&] { LinkedFolderMover::moveIn(link, game.library, {}, {}, fake.system); },
                    ThrowsMessage<MoveError>(HasSubstr("“, das nicht im externen Speicherort „" +
                                                       game.library.string() + "“ liegt – es wurde nichts verschoben")))
            << target;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(readFile(elsewhere / "precious.txt"), "keep");
        EXPECT_TRUE(fake.copied.empty());
    }
}

TEST(GameMoversTest, LinkedMovesThatFailedLateFinishOnTheNextRun) {
    LinkedGame game;
    FakeSystem fake;
    // Out: the folder was parked and the link never made.
    LinkedFolderMover::moveOut(game.folder, game.target, {}, {}, fake.system);
    // The place where the old folder or link waits while its replacement is put in.
    fs::path parked = LinkedFolderMover::parkedPath(game.folder);
    fs::remove(game.folder);
    // Rebuilds the state in between: the original parked, the copy complete and nothing at the
    // game's own path.
    FileCopy::copyTree(game.target, parked);
    // The run must make the missing link and clear the parked folder, though the source path does
    // not exist.
    LinkedFolderMover::moveOut(game.folder, game.target, {}, {}, fake.system);
    EXPECT_EQ(fs::read_symlink(game.folder), game.target);
    EXPECT_FALSE(fs::exists(parked));

    // In: the link was parked and the copy not yet put in its place.
    fs::path staging = SteamGameMover::stagingPath(game.folder);
    FileCopy::copyTree(game.target, staging);
    // Renaming acts on the link itself, so the game at the target stays where it is.
    fs::rename(game.folder, parked);
    fake.copied.clear();
    LinkedFolderMover::moveIn(game.folder, game.library, {}, {}, fake.system);
    // The staged files match the ones at the target, so finishing the move needs no further copy.
    EXPECT_TRUE(fake.copied.empty());
    EXPECT_EQ(readFile(game.folder / "Game.exe").size(), 2000u);
    EXPECT_FALSE(fs::exists(game.target));
    EXPECT_FALSE(fs::exists(fs::symlink_status(parked)));
}

// The same file at the same place: a link in its path would lead to the copy.
struct Original {
    // Stays first, because the other two members are read from it when the object is made.
    fs::path path;
    std::string bytes = readFile(path);
    ino_t inode = inodeOf(path);

    static ino_t inodeOf(const fs::path& path) {
        struct stat info {};
        // stat follows links, so after a move out the old path yields the inode of the copy. A
        // missing file yields 0.
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // The bytes alone cannot tell the original from its copy, and the inode alone would not notice
    // changed content.
    bool isWhole() const { return inodeOf(path) == inode && readFile(path) == bytes; }
};

// The copy is on the target's drive before anything of the source goes; a
// failing sync leaves the source as it was, and the next run finishes.
TEST(GameMoversTest, TheTargetsDriveIsSyncedBeforeTheSourceGoes) {
    SteamGame steam;
    LinkedGame linked;
    struct Move {
        std::function<void(const MoveSystem&)> run;
        fs::path target;
        std::vector<fs::path> source;
    };
    // The order matters: the third move brings back what the second has moved out. Each entry
    // names the path to be synced and the files that must survive until then.
    const Move moves[] = {
        {[&](const MoveSystem& system) { steam.mover.run({}, {}, system); },
         steam.to,
         {steam.from / "appmanifest_42.acf", steam.from / "common/Game/data/a.pak",
          steam.from / "shadercache/42/cache.bin"}},
        {[&](const MoveSystem& system) { LinkedFolderMover::moveOut(linked.folder, linked.target, {}, {}, system); },
         linked.target,
         {linked.folder / "Game.exe", linked.folder / "Data/data.001"}},
        {[&](const MoveSystem& system) { LinkedFolderMover::moveIn(linked.folder, linked.library, {}, {}, system); },
         linked.folder,
         {linked.target / "Game.exe", linked.target / "Data/data.001"}},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.target);
        // Collected anew for each move, as the files for the move back in exist only once the move
        // out is done.
        std::vector<Original> originals;
        for (const fs::path& path : move.source)
            originals.push_back({path});
        auto sourceIsWhole = [&] {
            return std::all_of(originals.begin(), originals.end(), [](const Original& file) { return file.isWhole(); });
        };
        FakeSystem failing;
        failing.onSync = [](const fs::path&) { throw systemError("Sichern fehlgeschlagen", EIO); };
        EXPECT_THROW(move.run(failing.system), SystemError);
        // One sync, asked for with the final target's path and not the staging folder's.
        EXPECT_EQ(failing.syncs, std::vector{move.target});
        EXPECT_TRUE(sourceIsWhole());

        FakeSystem fake;
        // The source is examined during the sync, the last moment at which it must still be
        // untouched.
        fake.onSync = [&](const fs::path&) { EXPECT_TRUE(sourceIsWhole()); };
        move.run(fake.system);
        EXPECT_EQ(fake.syncs, std::vector{move.target});
        // By now each path is either gone, giving 0, or leads through the new link to the copy,
        // giving a different inode.
        for (const Original& file : originals)
            EXPECT_NE(Original::inodeOf(file.path), file.inode) << file.path;
    }
}

// A real full drive: a small tmpfs, mounted only when running as root.
TEST(GameMoversTest, FullDriveFailsWithTheSystemsReasonAndKeepsTheSource) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    TempFolder temp;
    fs::path drive = temp / "drive";
    fs::create_directories(drive);
    if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // Unmounts on every way out of the test. It is declared after the temporary folder and so is
    // destroyed before it.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{drive};
    // Three MiB cannot fit on a drive of one.
    writeFile(temp / "game/big.bin", std::string(3 << 20, 'z'));
    FakeSystem fake;
    // The real copy takes the place of the simulated one, so the error comes from the system.
    fake.system.copyFile = MoveSystem::real().copyFile;
    fake.system.freeBytes = MoveSystem::real().freeBytes;
    // The reserve alone refuses a drive this small.
    EXPECT_THAT([&] { LinkedFolderMover::moveOut(temp / "game", drive / "game", {}, {}, fake.system); },
                ThrowsMessage<MoveError>(HasSubstr("Zu wenig Platz am Ziel")));
    // Unknown free space gets past the check, so the copy starts and runs into the full drive.
    fake.system.freeBytes = [](const fs::path&) { return std::nullopt; };
    EXPECT_THAT([&] { LinkedFolderMover::moveOut(temp / "game", drive / "game", {}, {}, fake.system); },
                ThrowsMessage<MoveError>(AllOf(HasSubstr("(Auf dem Gerät ist kein Speicherplatz mehr verfügbar)"),
                                               HasSubstr("Das Ziel ist voll"), Not(HasSubstr("SSD")))));
    EXPECT_EQ(readFile(temp / "game/big.bin").size(), size_t{3} << 20);
    // The final name must not appear for a copy that was never completed.
    EXPECT_FALSE(fs::exists(drive / "game"));
}

}  // namespace
}  // namespace klt
