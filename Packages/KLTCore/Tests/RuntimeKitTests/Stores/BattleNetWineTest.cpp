/*
 * Runs the adapter's installation against a real Wine engine, with a small Windows program in the
 * place of the Battle.net installer. The program is built from source and copied into the
 * container's downloads. The adapter starts it there, and it notes its arguments in a file on
 * drive C, which the tests then compare with the expected starts. Each Wine test works on its own
 * copy of a booted prefix, whose processes are stopped at the end. The last test needs no Wine,
 * because the adapter must give up before it starts anything.
 */
#include "RuntimeKit/Stores/BattleNet.h"

#include "KLTFoundation/JSONCoding.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ThrowsMessage;

// A stand-in "Battle.net-Setup.exe": records how it was started in C:\klt-bnet.txt,
// and after a moment installs a copy of itself as the launcher (unless built
// with -DABORT), then lingers like the real installer. Run as "Battle.net.exe"
// it only records its start.
const char* const setupSource = R"(
#include <windows.h>
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv) {
    char self[MAX_PATH];
    GetModuleFileNameA(0, self, MAX_PATH);
    FILE* log = fopen("C:\\klt-bnet.txt", "ab");
    for (int i = 0; i < argc; ++i) fprintf(log, "%s\n", argv[i]);
    fprintf(log, "--\n");
    fclose(log);
    if (strstr(self, "Battle.net.exe")) return 0;
    Sleep(1000);
#ifndef ABORT
    CreateDirectoryA("C:\\Program Files (x86)\\Battle.net", 0);
    CopyFileA(self, "C:\\Program Files (x86)\\Battle.net\\Battle.net.exe", FALSE);
    Sleep(2500);
#endif
    return 0;
}
)";

// The storeArgs reappear as the launcher's arguments in the recorded starts, so the two texts have
// to agree.
Recipe battleNetRecipe() {
    return JSONCoding::decode<Recipe>(test::RecipeText{.id = "bnet",
                                                       .title = "Klt Quest",
                                                       .kind = "battlenet",
                                                       .appId = "kltq",
                                                       .installFolder = "Klt Quest",
                                                       .executable = "kltq.exe",
                                                       .via = "battlenet",
                                                       .gameProcess = "kltq.exe",
                                                       .launchExtra = R"(, "storeArgs": ["--exec=launch kltq"])"}
                                          .json());
}

// A game container of the test's own with a copy of the booted prefix.
struct BattleNetWineTest : ::testing::Test {
    // The order of the members matters: `root` lies in `folder`, `session` uses `root` and writes
    // to `lines`, and `layout` refers into `session`.
    test::TempFolder folder;
    DataRoot root{folder / "data"};
    std::vector<std::string> lines;
    GameSession session{battleNetRecipe(), root, {}, [this](const std::string& line) { lines.push_back(line); }};
    const GameLayout& layout = session.layout();
    LaunchPlan plan;

    test::WineHarness& wine() const { return test::WineHarness::shared(); }

    void SetUp() override {
        fs::create_directories(layout.logs());
        wine().copyPrefix(layout.root());
        plan.engine = EngineInstall{"wine@8", wine().engine()};
        plan.environment = wine().environment(layout.prefix());
        plan.workingDirectory = layout.driveC();
    }
    // Runs before the members are destroyed, so that no Wine process still works in the prefix
    // when the temporary folder goes away.
    void TearDown() override { wine().stopPrefix(layout.prefix()); }

    // The flags go to the compiler, so -DABORT builds the installer that leaves no launcher
    // behind. Call it once per test, since copy_file throws if the target exists.
    void provideInstaller(const std::vector<std::string>& flags = {}) {
        fs::create_directories(layout.downloads());
        fs::copy_file(wine().buildProgram("klt-bnet-setup", setupSource, flags),
                      layout.downloads() / BattleNetAdapter::setupFile);
    }
    // One argument per line, beginning with the program's own path, and a "--" line after each
    // start.
    std::string starts() const { return test::readFile(layout.driveC() / "klt-bnet.txt"); }
    // Wine shows the host's root folder as drive Z:, so /a/b becomes Z:\a\b.
    std::string windowsInstaller() const {
        std::string path = "Z:" + (layout.downloads() / BattleNetAdapter::setupFile).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
};

TEST_F(BattleNetWineTest, InstallsTheLauncherAndOpensBattleNet) {
    test::ScopedEnv language("LANGUAGE", "de_CH:en");
    provideInstaller();
    auto started = std::chrono::steady_clock::now();
    BattleNetAdapter().installGame(session, plan, {});
    // The installer lingers 2.5 s after placing the launcher; that phase waits for it.
    EXPECT_GT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(ProcessScanner::find(BattleNetAdapter::setupFile, layout.prefix()).empty());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "      Battle.net-Installer geöffnet – bitte im Fenster bestätigen …",
                         "      Battle.net installiert",
                         "      Bitte in Battle.net anmelden, Klt Quest wählen und „Installieren“ klicken "
                         "(vorgeschlagenen Ordner beibehalten)",
                     }));
    // installGame() returns without waiting for the opened launcher, so its record may come later.
    // Polls for up to 30 s.
    for (int attempt = 0; attempt < 300 && starts().find("Battle.net.exe") == std::string::npos; ++attempt)
        std::this_thread::sleep_for(100ms);
    // Exactly two starts, the installer's and the launcher's. "--exec=launch kltq" on one line
    // proves that the argument with a space arrived as a single one.
    EXPECT_EQ(starts(),
              windowsInstaller() + "\n--lang=deDE\n--\n" + BattleNetAdapter::exe + "\n--exec=launch kltq\n--\n");
    EXPECT_NE(test::readFile(layout.logs() / "battlenet-setup.log").find("=== "), std::string::npos);
    EXPECT_TRUE(fs::exists(layout.logs() / "battlenet.log"));

    // A second setup finds the launcher and only opens Battle.net again; a
    // failing pre-launch file action stops neither the next one nor the install.
    test::writeFile(layout.driveC() / "broken.json", "kein JSON");
    // Gives ${c} in the two actions below its value, the container's drive C.
    plan.variables = Variables(std::map<std::string, std::string>{{"c", layout.driveC().string()}});
    plan.prelaunchActions = {
        JSONCoding::decode<Action>(R"({"op": "json.set", "file": "${c}/broken.json", "pointer": "/a", "value": 1})"),
        JSONCoding::decode<Action>(
            R"({"op": "json.set", "file": "${c}/ok.json", "pointer": "/a", "value": 1, "create": true})"),
    };
    lines.clear();
    BattleNetAdapter().installGame(session, plan, {});
    // The two lines about the installer are gone.
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(test::readFile(layout.driveC() / "broken.json"), "kein JSON");
    EXPECT_TRUE(fs::exists(layout.driveC() / "ok.json"));
    const std::string opened = std::string(BattleNetAdapter::exe) + "\n--exec=launch kltq\n--\n";
    // Waits for two launcher records in a row. As they are adjacent, no second start of the
    // installer can lie between them.
    for (int attempt = 0; attempt < 300 && !starts().ends_with(opened + opened); ++attempt)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(starts().ends_with(opened + opened));
}

TEST_F(BattleNetWineTest, AnInstallerClosedWithoutTheLauncherIsAnAbort) {
    test::ScopedEnv language("LANGUAGE", "en_GB");
    provideInstaller({"-DABORT"});
    EXPECT_THAT(
        [&] { BattleNetAdapter().installLauncher(session, plan, {}); },
        ThrowsMessage<GameSession::SessionError>("Battle.net-Installation abgebrochen (Installer geschlossen)"));
    // Only the installer was started: without a launcher on disk nothing is opened.
    EXPECT_EQ(starts(), windowsInstaller() + "\n--lang=enUS\n--\n");
    // The failed installation leaves no process of this prefix running.
    EXPECT_TRUE(ProcessScanner::processes(layout.prefix()).empty());
}

TEST(BattleNetInstallerTest, AMissingInstallerStartsNothing) {
    test::TempFolder folder;
    std::vector<std::string> lines;
    GameSession session(battleNetRecipe(), DataRoot(folder / "data"), {},
                        [&](const std::string& line) { lines.push_back(line); });
    LaunchPlan plan;
    // This folder does not exist, so an attempt to start Wine could not succeed. The expected
    // message shows that the check for the installer comes first.
    plan.engine = EngineInstall{"wine@8", folder / "no-engine"};
    EXPECT_THAT(
        [&] { BattleNetAdapter().installGame(session, plan, {}); },
        ThrowsMessage<GameSession::SessionError>("Battle.net-Setup.exe fehlt – Download-Schritt im Rezept prüfen"));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(fs::exists(session.layout().logs()));
}

}  // namespace
}  // namespace klt
