/*
 * Covers what the Battle.net adapter learns from files and the environment: products in the
 * launcher's database, Windows paths turned into container paths, the install state built from
 * both, readiness read from the launcher's logs, and the installer's language. The container tests
 * write a database, links or logs into a temporary folder and then ask the adapter, which reads
 * them afresh on each call. Expected values lean on one another: the install state accepts a path
 * from the database only if the path mapping does, and falls back to the recipe's folder
 * otherwise. Many cases are refusals, since a wrong folder or a false "ready" would be worse than
 * no answer.
 */
#include "RuntimeKit/Stores/BattleNet.h"

#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/GameContainerTest.h"
#include "Support/ProductDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::bytesField;
using test::ProductSpec;
using test::varintField;

TEST(ProductDBTest, ReadsProductsInFileOrder) {
    auto products = ProductDB::products(test::productDatabase({
        {"fenris", "Fen", "C:\\Program Files (x86)\\Diablo IV", true, true, 1.5},
        {"", ""},
        {"", "wow", std::nullopt, false, false, -0.2},
        {"odin", "", "D:\\Battle.net\\Call of Duty", true, false, std::nan("")},
    }));
    // Four products go in and three come out: the second has neither of the two names a game can
    // be matched by, so it is dropped. One of the two is enough to stay.
    ASSERT_EQ(products.size(), 3u);
    // Progress is held between 0 and 1: 1.5 becomes 1.0 here, and further down -0.2 and NaN both
    // become 0.0. NaN needs its own care because every ordered comparison with it is false.
    EXPECT_EQ(products[0],
              (ProductDB::Product{"fenris", "Fen", "C:\\Program Files (x86)\\Diablo IV", true, true, 1.0}));
    EXPECT_EQ(products[1], (ProductDB::Product{"", "wow", std::nullopt, false, false, 0.0}));
    EXPECT_EQ(products[2], (ProductDB::Product{"odin", "", "D:\\Battle.net\\Call of Duty", true, false, 0.0}));

    // Either name may match, in any letter case, but only as a whole: "fenri" is a mere beginning
    // of "fenris" and fails.
    EXPECT_TRUE(products[0].matches("FENRIS"));
    EXPECT_TRUE(products[0].matches("fen"));
    EXPECT_FALSE(products[0].matches("fenri"));
}

TEST(ProductDBTest, MalformedPartsKeepTheirDefaults) {
    // A product whose install-path message and state message do not parse, a
    // later uid overriding an earlier one, and progress without a 64-bit value.
    std::string product = bytesField(1, "first") + bytesField(1, "second") + bytesField(2, "x") +
                          bytesField(3, "\x0b") + bytesField(4, bytesField(4, varintField(2, 5)) + "\x08");
    // The second entry does not parse as a product at all and is dropped. The first one parses on
    // the outside, so it stays, and just its broken inner messages are ignored.
    auto products = ProductDB::products(bytesField(1, product) + bytesField(1, "\x08"));
    ASSERT_EQ(products.size(), 1u);
    // The later uid wins, and what could not be read stays at its default: no install path, both
    // flags false, no progress.
    EXPECT_EQ(products[0], (ProductDB::Product{"second", "x"}));

    // Here the state message itself parses, and the value in the place of the progress is a
    // varint. The result is an empty progress, which is not the same as a progress of 0.0.
    std::string noProgress = bytesField(1, "u") + bytesField(4, bytesField(4, varintField(2, 5)));
    EXPECT_EQ(ProductDB::products(bytesField(1, noProgress)).at(0).progress, std::nullopt);
    // Data that does not parse at the top level gives an empty list, like an empty file, and does
    // not throw.
    EXPECT_TRUE(ProductDB::products("\x0b").empty());
    EXPECT_TRUE(ProductDB::products("").empty());
}

// A container for a Battle.net game whose D: drive is not connected yet. Tests call
// registerLibrary() themselves, so that the state without a library can be checked too.
struct BattleNetStateTest : test::GameContainerTest {
    BattleNetStateTest()
        : GameContainerTest({.id = "diablo",
                             .title = "Diablo IV",
                             .kind = "battlenet",
                             .appId = "fenris",
                             .installFolder = "Diablo IV",
                             .executable = "Diablo IV.exe",
                             .via = "battlenet",
                             .gameProcess = "Diablo IV.exe"}) {}

    // Taken from the base's `library`, which is ready by then because a base is constructed before
    // the members of the derived struct.
    fs::path libraryPath = library.path;

    // The folder that follows from the recipe's installFolder alone. It is the expected answer
    // whenever the database names no usable folder.
    fs::path fallback() const { return layout.driveC() / "Program Files (x86)/Diablo IV"; }

    void SetUp() override {
        fs::create_directories(layout.driveC());
        // Must exist before a test links d: into it, because creating a link does not create its
        // parent folder.
        fs::create_directories(layout.prefix() / "dosdevices");
        fs::create_directories(libraryPath / "Battle.net");
    }
    // D: is mapped only if both halves are there, the saved library entry and the d: link. Call it
    // once per test: creating the link a second time would throw.
    void registerLibrary() {
        GameLibraries::save({library}, root);
        fs::create_directory_symlink(libraryPath, layout.prefix() / "dosdevices/d:");
    }
    void writeDatabase(const std::vector<ProductSpec>& products) {
        test::writeFile(layout.driveC() / "ProgramData/Battle.net/Agent/product.db", test::productDatabase(products));
    }
    std::optional<fs::path> unixPath(const std::string& windows) const {
        return BattleNetAdapter::unixPath(windows, layout);
    }
};

TEST_F(BattleNetStateTest, UnixPathMapsOnlyDriveCAndTheLibraryDrive) {
    registerLibrary();
    fs::create_directories(layout.driveC() / "Games");
    // `root` and `up` lead out of the container and must be refused, as must `escape` on the
    // library. `moved` also leaves drive C but ends inside the registered library, so it is
    // allowed.
    fs::create_directory_symlink("/", layout.driveC() / "Games/root");
    fs::create_directory_symlink(folder.path(), layout.driveC() / "Games/up");
    fs::create_directory_symlink(libraryPath / "Battle.net", layout.driveC() / "Games/moved");
    fs::create_directory_symlink(folder.path(), libraryPath / "escape");

    // Expected paths keep the d: link, and `moved` below, unresolved: where a link leads decides
    // whether a path is accepted, but the result keeps the way that was asked for.
    fs::path d = layout.prefix() / "dosdevices/d:";
    struct Case {
        std::string windows;
        std::optional<fs::path> expected;
    };
    // Either slash separates, and repeated or trailing ones vanish, so C:\\Games\\\X becomes
    // Games/X under drive C. That folder is never created: a path need not exist to be mapped.
    // ".." is refused even where it would stay on the drive, as in C:\Program Files (x86)\.. which
    // would be drive C itself.
    const Case cases[] = {
        {"D:\\Battle.net\\Diablo IV", d / "Battle.net/Diablo IV"},
        {"d:/Battle.net/Diablo IV/", d / "Battle.net/Diablo IV"},
        {"C:\\Program Files (x86)\\Diablo IV\\", layout.driveC() / "Program Files (x86)/Diablo IV"},
        {"C:", layout.driveC()},
        {"C:\\\\Games\\\\\\X", layout.driveC() / "Games/X"},
        {"C:\\Games\\moved\\Diablo IV", layout.driveC() / "Games/moved/Diablo IV"},
        {"D:\\", d},
        // Refused: no drive, other drives, "..", ways out through links.
        {"Diablo IV", std::nullopt},
        {"", std::nullopt},
        {"C", std::nullopt},
        {"Z:\\home\\user", std::nullopt},
        {"E:\\Games", std::nullopt},
        {"C:\\Games\\..\\..\\..", std::nullopt},
        {"C:\\Program Files (x86)\\..", std::nullopt},
        {"D:\\Battle.net\\..\\..", std::nullopt},
        {"C:\\Games\\root\\etc", std::nullopt},
        {"C:\\Games\\up", std::nullopt},
        {"D:\\escape\\data", std::nullopt},
        // Control characters, before any other check.
        {std::string("C:..\0", 5), std::nullopt},
        {std::string("D:..\0", 5), std::nullopt},
        {std::string("C:\\Games\0\\X", 11), std::nullopt},
        {"C:\\Games\\X\n", std::nullopt},
        {"C:\\Games\\X\x7f", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unixPath(c.windows), c.expected) << c.windows;
}

TEST_F(BattleNetStateTest, UnixPathWithoutARegisteredLibraryMapsOnlyDriveC) {
    // Only the link is made, with no saved library, so D: must stay unmapped although its folder
    // can be reached.
    fs::create_directory_symlink(libraryPath, layout.prefix() / "dosdevices/d:");
    EXPECT_EQ(unixPath("D:\\Battle.net\\Diablo IV"), std::nullopt);
    EXPECT_EQ(unixPath("c:\\Games"), layout.driveC() / "Games");
}

TEST_F(BattleNetStateTest, UnixPathMatchesFoldersIgnoringCase) {
    fs::create_directories(layout.driveC() / "program files (x86)/DIABLO iv");
    // The result has the spelling found on disk, not the one asked for. On a file system that
    // tells case apart, the asked spelling would name a folder that does not exist.
    EXPECT_EQ(unixPath("C:\\Program Files (x86)\\Diablo IV"), layout.driveC() / "program files (x86)/DIABLO iv");
}

TEST_F(BattleNetStateTest, GameFolderAndInstalledFromTheProductDatabase) {
    using State = BattleNetAdapter::InstallState;
    // No database, no product: the recipe's folder.
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout), (State{false, std::nullopt, fallback()}));
    // A database with other products only must give the same answer as no database.
    writeDatabase({{"wow", "wow", "C:\\World of Warcraft", true, true}});
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout), (State{false, std::nullopt, fallback()}));

    // Playable but the executable is missing: its progress.
    fs::path gameDir = layout.driveC() / "Games/Diablo IV";
    // The match ignores case and goes on past the wow entry. The folder named here does not exist
    // yet, so the game counts as not installed although it is playable.
    writeDatabase({{"wow", "wow"}, {"FENRIS", "", "C:\\Games\\Diablo IV", false, true, 0.4}});
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout), (State{false, 0.4, gameDir}));

    // The executable found ignoring case.
    test::writeFile(layout.driveC() / "GAMES/diablo iv/diablo iv.EXE", "exe");
    gameDir = layout.driveC() / "GAMES/diablo iv";
    // The database still says 0.4, but an installed game reports no progress. Installed takes
    // both: playable in the database and the executable in the folder.
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout), (State{true, std::nullopt, gameDir}));

    // Not playable is never installed; the product's own installed flag does not count.
    writeDatabase({{"", "fenris", "C:\\Games\\Diablo IV", true, false, 0.9}});
    // The executable is still in place from the step above, so the missing playable flag alone
    // turns the result to not installed and brings the progress back.
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout), (State{false, 0.9, gameDir}));

    // No install path, or none on a drive: the recipe's folder.
    writeDatabase({{"fenris", "", std::nullopt, false, true}});
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout).gameDir, fallback());
    writeDatabase({{"fenris", "", "Games\\Diablo IV", false, true}});
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout).gameDir, fallback());
}

TEST_F(BattleNetStateTest, DrivesRootsAndFoldersOutsideAreNoGameFolder) {
    registerLibrary();
    for (const char* path : {"D:\\", "C:", "C:\\", "Z:\\home\\user", "C:\\Games\\..\\..", "E:\\Diablo IV"}) {
        writeDatabase({{"fenris", "", path, false, true}});
        EXPECT_EQ(BattleNetAdapter::installState(recipe, layout).gameDir, fallback()) << path;
    }
    // Up to a NUL, these would name the prefix and the library's parent.
    test::writeFile(layout.prefix() / "Diablo IV.exe", "exe");
    // With these executables in place, a path cut at its NUL would be reported as installed. Drive
    // C's parent is the prefix, and the parent of D: is the `drive` folder.
    test::writeFile(folder / "drive/Diablo IV.exe", "exe");
    // The length of 5 keeps the NUL inside the string. Without it the text would end after the two
    // dots and test something else.
    for (const std::string& path : {std::string("C:..\0", 5), std::string("D:..\0", 5)}) {
        writeDatabase({{"fenris", "", path, false, true}});
        EXPECT_EQ(BattleNetAdapter::installState(recipe, layout),
                  (BattleNetAdapter::InstallState{false, std::nullopt, fallback()}));
    }
    writeDatabase({{"fenris", "", "D:\\Battle.net\\Diablo IV", false, true}});
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout).gameDir,
              layout.prefix() / "dosdevices/d:/Battle.net/Diablo IV");

    // A fallback folder that leads out of the prefix is no game folder either,
    // only the link that an uninstall names; one moved out to the library is.
    fs::create_directories(layout.driveC() / "Program Files (x86)");
    fs::create_directory_symlink(folder.path(), fallback());
    writeDatabase({{"fenris", "", "Z:\\home\\user", false, true}});
    // The third field, the game folder, stays empty, while the fourth still names the link itself.
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout),
              (BattleNetAdapter::InstallState{false, std::nullopt, std::nullopt, fallback()}));
    // Removes the link, not the folder it leads to, which is the test's own.
    fs::remove(fallback());
    fs::create_directories(libraryPath / "Battle.net/Diablo IV");
    fs::create_directory_symlink(libraryPath / "Battle.net/Diablo IV", fallback());
    EXPECT_EQ(BattleNetAdapter::installState(recipe, layout).gameDir, fallback());
    // The folder lies on drive C by its name only. The library is found by following the link to
    // the target beneath it.
    EXPECT_EQ(BattleNetAdapter::externalLibrary(fallback(), {library}), library);
}

// Installed: nothing to do, not even the missing launcher's installer.
TEST_F(BattleNetStateTest, InstallingAnInstalledGameDoesNothing) {
    writeDatabase({{"fenris", "", "C:\\Games\\Diablo IV", true, true}});
    // Together with the playable entry above this meets both conditions for installed, so the call
    // may return early.
    test::writeFile(layout.driveC() / "Games/Diablo IV/Diablo IV.exe", "exe");
    std::vector<std::string> lines;
    GameSession session(recipe, root, {}, [&](const std::string& line) { lines.push_back(line); });
    LaunchPlan plan;
    plan.engine = standInEngine();
    BattleNetAdapter().installGame(session, plan, {});
    EXPECT_EQ(lines, std::vector<std::string>{"      Diablo IV ist in Battle.net installiert"});
    EXPECT_FALSE(fs::exists(layout.logs()));
}

// Battle.net's log folder with files of set modification times.
struct BattleNetReadinessTest : BattleNetStateTest {
    // The user folder has to be the one whose name ready() passes to the adapter, or no log would
    // be found.
    fs::path logs() const { return layout.driveC() / "users/crossover/AppData/Local/Battle.net/Logs"; }
    // Sets the time after writing, since the write itself would stamp the file with the present.
    // The detour through sys_time is needed because file_clock may count from another epoch than
    // system_clock.
    void writeLog(const std::string& name, const std::string& text, Date modified) {
        fs::path file = test::writeFile(logs() / name, text);
        auto since1970 = std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(modified.secondsSince1970));
        fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                      std::chrono::sys_time<std::chrono::system_clock::duration>(since1970)));
    }
    // Builds the start of a log line from the date and the time without T and Z, for example "I
    // 2026-03-01 12:00:05.123456 [Main] ".
    static std::string stamp(Date date) {
        std::string iso = date.iso8601();  // 2026-03-01T12:00:00Z
        return "I " + iso.substr(0, 10) + " " + iso.substr(11, 8) + ".123456 [Main] ";
    }
    // `since` leaves out logs last modified before it. `fallbackAfter` is how long the ready line
    // must be past when no report names the game.
    bool ready(Date since, std::chrono::seconds fallbackAfter = 15s) const {
        return BattleNetAdapter::isReadyToLaunch(recipe, layout, "crossover", since, fallbackAfter);
    }
    Date now = Date::now();
    // A minute old, so that without a report a fallback of 30 s has passed and one of 90 s has
    // not.
    std::string readyLine = stamp(Date::now() - 60s) + "Account manager state has changed to: Ready\n";
};

TEST_F(BattleNetReadinessTest, TheLastReportOfTheGameDecides) {
    EXPECT_FALSE(ready(now - 3600s));  // no log folder
    writeLog("battle.net-1.log",
             readyLine +
                 "InstallState (fenris) playable=0\nInstallState (wow) playable=1\n"
                 "InstallState (fenris) playable=1 installed\n",
             now - 10s);
    EXPECT_TRUE(ready(now - 3600s));
    EXPECT_FALSE(ready(now - 5s));  // modified before `since`: never read

    writeLog("battle.net-1.log", readyLine + "InstallState (fenris) playable=1\nInstallState (fenris) playable=0\n",
             now - 10s);
    // The ready line is 60 s old and the fallback only 15 s, yet the answer is no: a report about
    // the game outranks the elapsed time.
    EXPECT_FALSE(ready(now - 3600s, 15s));

    // Both in one line counts as playable; the app id is matched in lower case only.
    writeLog("battle.net-1.log", readyLine + "InstallState (fenris) playable=0 playable=1\n", now - 10s);
    EXPECT_TRUE(ready(now - 3600s));
    writeLog("battle.net-1.log", readyLine + "InstallState (FENRIS) playable=1\n", now - 10s);
    EXPECT_TRUE(ready(now - 3600s, 30s));  // undecided: ready since 60 s
    EXPECT_FALSE(ready(now - 3600s, 90s));
}

TEST_F(BattleNetReadinessTest, ReadyWithoutAReportAfterTheFallbackTime) {
    // Ready for 20 s and no InstallState line: enough for a fallback of 15 s, too short for one of
    // 30 s.
    writeLog("battle.net-2.log", stamp(now - 20s) + "Account manager state has changed to: Ready\n", now - 1s);
    EXPECT_TRUE(ready(now - 100s, 15s));
    EXPECT_FALSE(ready(now - 100s, 30s));

    // The phrase at the start of a line: the line before gives the time.
    writeLog("battle.net-2.log", stamp(now - 20s) + "state\nAccount manager state has changed to: Ready\n", now - 1s);
    EXPECT_TRUE(ready(now - 100s, 15s));
    writeLog("battle.net-2.log", "Account manager state has changed to: Ready\n", now - 1s);
    // No line comes before the phrase, so there is no time to count from, and even a fallback of
    // zero does not make it ready.
    EXPECT_FALSE(ready(now - 100s, 0s));
}

TEST_F(BattleNetReadinessTest, OnlyBattleNetLogsThatSayReadyCount) {
    writeLog("other.log", readyLine + "InstallState (fenris) playable=1\n", now);
    writeLog("battle.net-x.txt", readyLine + "InstallState (fenris) playable=1\n", now);
    writeLog("battle.net-no-ready.log", "InstallState (fenris) playable=1\n", now);
    writeLog("battle.net-bad.log", readyLine + "InstallState (fenris) playable=1 \xff\n", now);
    // Each of the four files fails in one way: wrong start of the name, wrong ending, no ready
    // line, and a byte that cannot occur in UTF-8 text.
    EXPECT_FALSE(ready(now - 100s));
    // An older file not playable, a newer one playable: the next file is tried.
    writeLog("battle.net-a.log", readyLine + "InstallState (fenris) playable=0\n", now - 2s);
    // The name in mixed case shows that start and ending match in any case.
    writeLog("Battle.net-B.LOG", readyLine + "InstallState (fenris) playable=1\n", now - 1s);
    EXPECT_TRUE(ready(now - 100s));
}

TEST(BattleNetLogTimeTest, ReadsTheSecondAndThirdWords) {
    Date noon = *Date::parseISO8601("2026-03-01T12:00:05Z");
    struct Case {
        // Empty stands for a line that does not exist, as when the phrase is on the first line of
        // a log.
        std::optional<std::string_view> line;
        std::optional<Date> expected;
    };
    // Runs of spaces separate words, and fractions of a second are cut off. With a T between date
    // and time, the second word holds both and the third is "x", so no time comes out.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"I 2026-03-01", std::nullopt},
        {"I 2026-03-01 12:00:05.987654 [Main] Ready", noon},
        {"  I   2026-03-01   12:00:05", noon},
        {"I 2026-03-01 12:00", std::nullopt},
        {"I 2026-13-01 12:00:05", std::nullopt},
        {"I 2026-03-01T12:00:05Z x y", std::nullopt},
        {"I 26-03-01 12:00:05", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BattleNetAdapter::logTime(c.line), c.expected) << c.line.value_or("(none)");
}

TEST(BattleNetLanguageTest, FirstPreferredLanguageDecides) {
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // The first variable that is not empty decides, in the order of the columns, and of a LANGUAGE
    // list only the first entry: "en_GB:de" gives enUS. French has no installer language here and
    // gives enUS without a look at the German values after it.
    const Case cases[] = {
        {"de_CH:en", "en_US.UTF-8", nullptr, nullptr, "deDE"},
        {"en_GB:de", nullptr, nullptr, "de_DE.UTF-8", "enUS"},
        {"", nullptr, nullptr, "de_AT.UTF-8", "deDE"},
        {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "enUS"},
        {nullptr, nullptr, "de_DE.UTF-8", "en_US.UTF-8", "deDE"},
        {nullptr, "", "", "de_DE@euro", "deDE"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "enUS"},
        {nullptr, nullptr, nullptr, nullptr, "enUS"},
    };
    for (const Case& c : cases) {
        // All four variables are put in place for every case, the nullptr ones too, so that the
        // environment of the test run cannot decide the result.
        test::ScopedEnv language("LANGUAGE", c.language);
        test::ScopedEnv all("LC_ALL", c.all);
        test::ScopedEnv messages("LC_MESSAGES", c.messages);
        test::ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(BattleNetAdapter::installerLanguage(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
}  // namespace klt
