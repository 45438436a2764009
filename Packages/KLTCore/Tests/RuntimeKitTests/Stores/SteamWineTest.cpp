#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/Steam.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"

#include "KLTFoundation/JSONCoding.h"
#include "Platform/Files.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ThrowsMessage;

// A stand-in Steam client: records its arguments, and while running waits for
// the stop file that "-shutdown" creates (unless built to ignore it).
const char* const steamSource = R"(
#include <windows.h>
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv) {
    FILE* log = fopen("C:\\klt-steam-args.txt", "ab");
    for (int i = 1; i < argc; ++i) fprintf(log, "%s\n", argv[i]);
    fprintf(log, "--\n");
    fclose(log);
    if (argc > 1 && strcmp(argv[1], "-shutdown") == 0) {
        CloseHandle(CreateFileA("C:\\klt-steam-stop", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0));
        return 0;
    }
    if (argc > 1) return 0;
    for (;;) {
        Sleep(100);
#ifndef IGNORE_SHUTDOWN
        if (DeleteFileA("C:\\klt-steam-stop")) return 0;
#endif
    }
}
)";

const char* const gameSource = R"(
#include <windows.h>
int main(void) { for (;;) Sleep(1000); }
)";

Recipe steamRecipe(const std::string& id) {
    return JSONCoding::decode<Recipe>(test::RecipeText{.id = id,
                                                       .title = "Klt Game",
                                                       .appId = "4242",
                                                       .installFolder = "KltGame",
                                                       .executable = "kltgame.exe",
                                                       .gameProcess = "kltgame.exe"}
                                          .json());
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

// One test body: every step shares the harness prefix and its "steam.exe".
TEST(SteamWineTest, StopReleaseAndInstallAgainstRealWine) {
    test::WineHarness& wine = test::WineHarness::shared();
    fs::path steamPath = wine.driveC() / "Program Files (x86)/Steam/steam.exe";
    fs::path args = wine.driveC() / "klt-steam-args.txt";
    fs::remove(args);
    fs::remove(wine.driveC() / "klt-steam-stop");

    test::TempFolder folder;
    DataRoot root(folder / "data");
    fs::create_directories(root.url() / "Games");
    fs::create_symlink(wine.container(), root.url() / "Games/other");  // the harness prefix as a game
    GameLayout other = root.game("other");
    // The shutdown runs with the container's own folders; its temporary folder
    // must be the one the harness's Wine uses, or a second wineserver starts.
    if (!Files::existsOrIsLink(other.tmp()))
        fs::create_symlink(fs::temp_directory_path(), other.tmp());
    fs::create_directories(other.home());
    GameLayout current = root.game("current");
    fs::create_directories(current.prefix());

    LaunchPlan plan;
    plan.engine = EngineInstall{"wine@8", wine.engine()};
    plan.environment = wine.environment();
    plan.environment["WINEPREFIX"] = other.prefix().string();
    plan.workingDirectory = other.driveC();
    ProcessRunner runner;
    // Steam is up once it runs and has recorded its empty argument list; a
    // record removed before that would come back with the late write. A stop
    // file left by a Steam that ignored "-shutdown" would end it at once.
    auto startSteam = [&] {
        fs::remove(args);
        fs::remove(wine.driveC() / "klt-steam-stop");
        runner.spawn(plan.engine.wine(), {"C:\\Program Files (x86)\\Steam\\steam.exe"}, plan.environment,
                     other.driveC(), folder / "steam-run.log");
        ASSERT_TRUE(waitFor(
            [&] {
                return !ProcessScanner::find("STEAM.EXE", other.prefix()).empty() && fs::exists(args) &&
                       test::readFile(args) == "--\n";
            },
            60s));
    };

    // In a prefix without Steam, stopping it is quick and stops nothing else.
    fs::remove(steamPath);
    wine.install(wine.buildProgram("kltgame", gameSource), "Program Files (x86)/Ubisoft/Ubisoft Game Launcher/upc.exe");
    runner.spawn(plan.engine.wine(), {"C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\upc.exe"},
                 plan.environment, other.driveC(), folder / "upc.log");
    auto upcRuns = [&] { return !ProcessScanner::find("upc.exe", other.prefix()).empty(); };
    ASSERT_TRUE(waitFor(upcRuns, 60s));
    auto started = std::chrono::steady_clock::now();
    SharedSteam::stopSteam(other, plan, {});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_TRUE(upcRuns());

    // Ubisoft Connect alone is left alone unless asked for, then killed without a Steam shutdown.
    wine.install(wine.buildProgram("klt-steam", steamSource), "Program Files (x86)/Steam/steam.exe");
    std::vector<std::string> lines;
    LogSink log = [&](const std::string& line) { lines.push_back(line); };
    SharedSteam::releaseOtherPrefixes(root, current, plan, false, log, {});
    EXPECT_TRUE(upcRuns());
    SharedSteam::releaseOtherPrefixes(root, current, plan, true, log, {});
    EXPECT_TRUE(waitFor([&] { return !upcRuns(); }, 10s));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(fs::exists(args));

    // A Steam that obeys "-shutdown" ends without being killed.
    startSteam();
    SharedSteam::stopSteam(other, plan, {});
    EXPECT_TRUE(ProcessScanner::find("steam.exe", other.prefix()).empty());
    EXPECT_NE(test::readFile(args).find("-shutdown\n"), std::string::npos);
    EXPECT_NE(test::readFile(other.logs() / "steam.log").find("=== "), std::string::npos);

    // A running game of another container refuses the release and leaves Steam running.
    wine.install(wine.buildProgram("klt-steam-stubborn", steamSource, {"-DIGNORE_SHUTDOWN"}),
                 "Program Files (x86)/Steam/steam.exe");
    wine.install(wine.buildProgram("kltgame", gameSource),
                 "Program Files (x86)/Steam/steamapps/common/KltGame/kltgame.exe");
    startSteam();
    runner.spawn(plan.engine.wine(), {"C:\\Program Files (x86)\\Steam\\steamapps\\common\\KltGame\\kltgame.exe"},
                 plan.environment, other.driveC(), folder / "game.log");
    ASSERT_TRUE(waitFor([&] { return !ProcessScanner::find("kltgame.exe", other.prefix()).empty(); }, 60s));
    EXPECT_THAT([&] { SharedSteam::releaseOtherPrefixes(root, current, plan, false, log, {}); },
                ThrowsMessage<GameSession::SessionError>(
                    "Steam wird gerade von other benutzt (kltgame.exe läuft). Bitte das Spiel zuerst beenden."));
    EXPECT_FALSE(ProcessScanner::find("steam.exe", other.prefix()).empty());

    // Without the game, Steam is stopped there; this one ignores "-shutdown" and gets killed.
    for (const ProcessScanner::Info& game : ProcessScanner::find("kltgame.exe", other.prefix()))
        ::kill(game.pid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return ProcessScanner::find("kltgame.exe", other.prefix()).empty(); }, 20s));
    SharedSteam::releaseOtherPrefixes(root, current, plan, false, log, {});
    EXPECT_EQ(lines, std::vector<std::string>{"Beende Steam von other (gemeinsames Steam) …"});
    // SIGKILL is sent, not waited for: the process may take a moment to go.
    EXPECT_TRUE(waitFor([&] { return ProcessScanner::find("steam.exe", other.prefix()).empty(); }, 10s));

    // The adapter asks Steam to install a game that is not there.
    wine.install(wine.buildProgram("klt-steam", steamSource), "Program Files (x86)/Steam/steam.exe");
    fs::remove(args);
    std::vector<std::string> sessionLines;
    GameSession session(steamRecipe("other"), root, {}, [&](const std::string& line) { sessionLines.push_back(line); });
    plan.variables = Variables(std::map<std::string, std::string>{
        {"steamApps", (other.driveC() / "Program Files (x86)/Steam/steamapps").string()},
        {"gameDir", (other.driveC() / "Program Files (x86)/Steam/steamapps/common/KltGame").string()}});
    SteamAdapter().installGame(session, plan, {});
    ASSERT_TRUE(waitFor([&] { return fs::exists(args) && test::readFile(args).find("--") != std::string::npos; }, 60s));
    EXPECT_EQ(test::readFile(args), "steam://install/4242\n--\n");
    EXPECT_EQ(sessionLines,
              std::vector<std::string>{"      Öffne Steam-Installation für App 4242 – bitte in Steam bestätigen"});

    // Onto a drive that Steam does not know yet, a running Steam is shut down before the install opens it again.
    ExternalLibrary library{"ext-1", "T7", (folder / "drive/Kaltris").string(), std::nullopt, "d"};
    fs::create_directories(library.root());
    fs::path steamList = SharedSteam::root(root) / "Program Files/steamapps/libraryfolders.vdf";
    test::writeFile(steamList, "\"libraryfolders\"\n{\n}\n");
    startSteam();
    fs::remove(args);
    sessionLines.clear();
    session.setInstallTarget(library);
    SteamAdapter().installGame(session, plan, {});
    ASSERT_TRUE(
        waitFor([&] { return fs::exists(args) && test::readFile(args).find("steam://") != std::string::npos; }, 60s));
    EXPECT_EQ(test::readFile(args), "-shutdown\n--\nsteam://install/4242\n--\n");
    EXPECT_EQ(sessionLines, (std::vector<std::string>{
                                "      Steam wird für den neuen Speicherort neu gestartet …",
                                "      Speicherort: T7 (D:\\SteamLibrary)",
                                "      Öffne Steam-Installation für App 4242 – bitte in Steam bestätigen",
                            }));
    EXPECT_TRUE(SteamLibraryFolders::isRegistered(library, SharedSteam::root(root) / "Program Files"));
    EXPECT_TRUE(fs::exists(library.steamApps() / "appmanifest_4242.acf"));
    fs::remove(other.prefix() / "dosdevices/d:");  // the harness prefix outlives the drive
}

}  // namespace
}  // namespace klt
