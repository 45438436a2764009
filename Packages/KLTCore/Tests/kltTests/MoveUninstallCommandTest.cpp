// klt move and uninstall through the session: a Steam game in the shared Steam
// library that the prefix links to, and an external library in the test folder.
#include "Platform/ChildProcess.h"
#include "Platform/Files.h"
#include "RuntimeKit/Sessions/GameUninstall.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "kltTests/GameCommandTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A Steam client of the prefix as the process scan sees it: a copy of sleep
// named steam.exe with the prefix in its environment, ended with the object.
class StandInSteam {
public:
    StandInSteam(const fs::path& folder, const fs::path& prefix)
        : process_(ChildProcess::start({.executable = copy(folder),
                                        .arguments = {"60"},
                                        .environment = {{"WINEPREFIX", prefix.string()}},
                                        .workingDirectory = std::nullopt})) {}
    ~StandInSteam() { end(); }

    void end() {
        process_.kill();
        process_.wait();
    }

private:
    static fs::path copy(const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file("/usr/bin/sleep", folder / "steam.exe");
        return folder / "steam.exe";
    }

    ChildProcess process_;
};

struct MoveUninstallCommandTest : test::GameCommandTest {
    fs::path drive = temp / "drive";
    ExternalLibrary library{"ext-1", "T7", (drive / "Kaltris").string(), std::nullopt, "d"};
    fs::path steamRoot = SharedSteam::root(data) / "Program Files";
    fs::path sharedApps = steamRoot / "steamapps";

    void SetUp() override {
        const std::string folders =
            "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n\t}\n}\n";
        test::writeFile(sharedApps / "libraryfolders.vdf", folders);
        test::writeFile(steamRoot / "config/libraryfolders.vdf", folders);
        fs::create_directories(layout.prefix() / "dosdevices");
        fs::create_directories(layout.driveC() / "Program Files (x86)");
        fs::create_directory_symlink(steamRoot, layout.driveC() / "Program Files (x86)/Steam");
        test::writeFile(library.steamLibrary() / "libraryfolder.vdf", "\"libraryfolder\" { \"contentid\" \"42\" }");
        fs::create_directories(library.steamApps());
        GameLibraries::save({library}, data);
        test::writeFile(sharedApps / "appmanifest_1234.acf", "\"AppState\"\n{\n\t\"StateFlags\"\t\t\"4\"\n}\n");
        test::writeFile(sharedApps / "common/Game/game.exe", "exe");
    }

    // Where the game's manifest lies: "mac", "T7" or "" for nowhere.
    std::string whereIsTheGame() const {
        const bool onMac = fs::exists(sharedApps / "appmanifest_1234.acf");
        const bool onLibrary = fs::exists(library.steamApps() / "appmanifest_1234.acf");
        return onMac && !onLibrary ? "mac" : onLibrary && !onMac ? "T7" : onMac ? "both" : "";
    }
};

TEST_F(MoveUninstallCommandTest, MoveByNameMacIdOrDefaultWithProgressLines) {
    const std::string out =
        "Verschiebe Ember nach T7 …\n(  [ 0-9]{3} %  [0-9]+ MB/s\n)*  100 %  [0-9]+ MB/s\n"
        "Ember liegt jetzt auf T7\\.\n";
    const std::string back =
        "Verschiebe Ember nach Computer …\n(  [ 0-9]{3} %  [0-9]+ MB/s\n)*  100 %  [0-9]+ MB/s\n"
        "Ember liegt jetzt auf diesem Computer\\.\n";
    const struct {
        std::vector<std::string> arguments;
        std::string output;  // a pattern
        std::string errors;
        std::string where;
    } cases[] = {
        {{"move", "ember", "--to", "nowhere"},
         "",
         "Fehler: Speicherort „nowhere“ unbekannt (klt library list)\n",
         "mac"},
        {{"move", "ember", "--to", "T7"}, out, "", "T7"},
        {{"move", "--to", "mac", "ember"}, back, "", "mac"},
        {{"move", "ember", "--to", "ext-1"}, out, "", "T7"},
        {{"move", "ember", "--to", "mac"}, back, "", "mac"},
        {{"move", "ember"}, out, "", "T7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const test::KltResult result = klt(c.arguments);
        EXPECT_THAT(result.output, MatchesRegex(c.output));
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.status, c.errors.empty() ? 0 : 1);
        EXPECT_EQ(whereIsTheGame(), c.where);
    }
    EXPECT_TRUE(fs::exists(library.steamApps() / "common/Game/game.exe"));
}

TEST_F(MoveUninstallCommandTest, UninstallTheFilesThenTheContainer) {
    ASSERT_EQ(klt({"move", "ember"}).status, 0);
    fs::rename(drive, temp / "unplugged");
    const test::KltResult detached = klt({"uninstall", "ember"});
    EXPECT_EQ(detached.output, "");
    EXPECT_EQ(detached.errors, "Fehler: Die Spieldateien liegen auf „T7“ – bitte anstecken\n");
    EXPECT_EQ(detached.status, 1);
    fs::rename(temp / "unplugged", drive);
    EXPECT_EQ(whereIsTheGame(), "T7");

    const test::KltResult files = klt({"uninstall", "ember"});
    EXPECT_EQ(files.output, "Spieldateien von Ember gelöscht.\n✓ Spieldateien von Ember gelöscht\n");
    EXPECT_EQ(files.status, 0);
    EXPECT_EQ(whereIsTheGame(), "");
    EXPECT_FALSE(fs::exists(library.steamApps() / "common/Game"));
    EXPECT_TRUE(fs::is_directory(layout.prefix()));

    const test::KltResult nothing = klt({"uninstall", "ember"});
    EXPECT_EQ(nothing.output, "Keine Spieldateien von Ember gefunden – nichts gelöscht\n");
    EXPECT_EQ(nothing.status, 0);

    const test::KltResult container = klt({"uninstall", "ember", "--container"});
    EXPECT_EQ(container.output, "Container von Ember entfernt.\n✓ Ember samt Container entfernt\n");
    EXPECT_EQ(container.status, 0);
    EXPECT_FALSE(fs::exists(layout.root()));
    // The shared Steam that the prefix linked to stays.
    EXPECT_TRUE(fs::exists(sharedApps / "libraryfolders.vdf"));
}

// What a removal cut off by an older version left: the prefix without its
// drive links, and a removal cut off now: the container's hidden sibling.
TEST_F(MoveUninstallCommandTest, SetupMendsAHalfRemovedContainer) {
    const fs::path removing = GameUninstall::removalPath(layout);
    fs::create_directories(removing / "prefix/dosdevices");
    fs::create_directory_symlink(sharedApps, removing / "prefix/steamapps");
    fs::create_directories(layout.driveC() / "windows/system32");
    const test::KltResult setup = klt({"setup", "ember"});
    EXPECT_EQ(setup.status, 0) << setup.errors;
    EXPECT_THAT(setup.output, ::testing::HasSubstr("\nRest eines entfernten Containers gelöscht.\n"
                                                   "Stelle die Laufwerke C: und Z: des Wine-Prefix wieder her …\n"));
    EXPECT_FALSE(Files::existsOrIsLink(removing));
    EXPECT_TRUE(fs::exists(sharedApps / "appmanifest_1234.acf"));
    EXPECT_EQ(Files::linkTarget(layout.prefix() / "dosdevices/c:"), "../drive_c");
    EXPECT_EQ(Files::linkTarget(layout.prefix() / "dosdevices/z:"), "/");
    EXPECT_EQ(klt({"setup", "ember"}).output.find("Stelle"), std::string::npos);
}

// A move holds the game while it waits for Steam to quit (a stand-in
// "steam.exe" process of the prefix that the test ends): a move the other way
// and an uninstall fail at once, and the first move ends with the game on T7.
TEST_F(MoveUninstallCommandTest, AMoveRunsAloneAgainstAMoveBackAndAnUninstall) {
    StandInSteam steam(temp / "fake", layout.prefix());
    const std::unique_ptr<test::KltProcess> move = start({"move", "ember", "--to", "T7"});
    for (int wait = 0; wait < 200 && !::testing::Value(calls(), Contains(HasSubstr("steam.exe -shutdown"))); ++wait)
        std::this_thread::sleep_for(50ms);

    const std::string busy = "Fehler: „Ember“ ist gerade beschäftigt (Verschieben, PID " + std::to_string(move->pid()) +
                             ") – bitte warten, bis sie fertig ist.\n";
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"move", "ember", "--to", "mac"}, {"uninstall", "ember"}, {"uninstall", "ember", "--container"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const test::KltResult refused = klt(arguments);
        EXPECT_EQ(refused.errors, busy);
        EXPECT_EQ(refused.status, 1);
    }
    EXPECT_EQ(whereIsTheGame(), "mac");

    steam.end();
    const test::KltResult moved = move->wait();
    EXPECT_EQ(moved.errors, "");
    EXPECT_EQ(moved.status, 0);
    EXPECT_EQ(whereIsTheGame(), "T7");
    EXPECT_TRUE(fs::exists(library.steamApps() / "common/Game/game.exe"));
    EXPECT_FALSE(fs::exists(sharedApps / "common/Game"));
}

// A move waits for Steam to close; Ctrl+C then leaves the game where it was
// and the Steam the user had running alone, since the command did not start it.
TEST_F(MoveUninstallCommandTest, CtrlCStopsAMoveThatWaitsForSteam) {
    StandInSteam steam(temp / "fake", layout.prefix());
    const std::unique_ptr<test::KltProcess> move = start({"move", "ember"});
    for (int wait = 0; wait < 200 && !::testing::Value(calls(), Contains(HasSubstr("steam.exe -shutdown"))); ++wait)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(::kill(-move->pid(), SIGINT), 0);
    const test::KltResult result = move->wait();
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.errors, "Abgebrochen.\n");
    EXPECT_EQ(whereIsTheGame(), "mac");
    EXPECT_THAT(ProcessScanner::find("steam.exe", layout.prefix()), ::testing::SizeIs(1));
}

}  // namespace
}  // namespace klt
