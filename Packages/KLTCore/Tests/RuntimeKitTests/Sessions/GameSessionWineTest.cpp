// The session against real Wine, in one prefix of its own that the session
// creates: setup with a run and a wait action, the store start and restart,
// and the dialog helper.
#include "RuntimeKit/Sessions/GameSession.h"

#include "KLTFoundation/JSONCoding.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/StoreAdapter.h"
#include "Support/RecipeText.h"
#include "Support/Shell.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;

// Writes the file named by its argument (a Windows path).
const char* const setupSource = R"(
#include <stdio.h>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FILE* file = fopen(argv[1], "wb");
    if (!file) return 1;
    fputs("installiert", file);
    fclose(file);
    return 0;
}
)";

// A Steam client that runs until "-shutdown" leaves its stop file.
const char* const steamSource = R"(
#include <windows.h>
#include <string.h>
int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "-shutdown") == 0) {
        CloseHandle(CreateFileA("C:\\klt-session-steam-stop", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0));
        return 0;
    }
    for (;;) {
        Sleep(100);
        if (DeleteFileA("C:\\klt-session-steam-stop")) return 0;
    }
}
)";

// Stands in for a real store: the game counts as installed and an install does nothing, so setup
// exercises the prefix and the recipe's own steps.
struct NoStore : StoreAdapter {
    std::string kind() const override { return "steam"; }
    bool isGameInstalled(GameSession&, const LaunchPlan&) const override { return true; }
    void installGame(GameSession&, const LaunchPlan&, std::stop_token) const override {}
};

// Polls about every 100 ms until the limit has passed.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    // One last look after the deadline catches a condition that came true during the final sleep,
    // and a limit of zero still gets one check.
    return condition();
}

TEST(GameSessionWineTest, PrefixSetupStoreAndDialogsAgainstRealWine) {
    auto& wine = test::WineHarness::shared();
    test::ScopedEnv display("DISPLAY", wine.display().c_str());
    // The caller's locale is not UTF-8: Wine processes with umlauts in their arguments get one.
    test::ScopedEnv locale("LC_ALL", "C");
    test::TempFolder folder;
    DataRoot root(folder / "data");
    // The session takes its engine from the data root, so the harness's engine is copied there as
    // "wine@9"; cp -a keeps the links and file modes of the tree.
    test::shell("mkdir -p " + test::quoted(root.engines()) + " && cp -a " + test::quoted(wine.engine()) + " " +
                test::quoted(root.engines() / "wine@9"));
    fs::path setupExe = wine.buildProgram("klt-session-setup", setupSource);
    fs::path steamExe = wine.buildProgram("klt-session-steam", steamSource);

    // The recipe's game process is the very program that shows the dialog at the end of the test.
    Recipe recipe =
        JSONCoding::decode<Recipe>(test::RecipeText{.id = "ember", .gameProcess = "dialog-testee.exe"}.json());
    recipe.graphicsProfiles = {{.id = "std"}};
    // The second preset differs from the first by its 144 pixels per inch, which are read back at
    // the end as the registry value 0x90 (9 * 16 = 144).
    recipe.displayPresets = {{.id = "native", .resolution = "native"},
                             {.id = "gross", .resolution = "native", .logPixels = 144}};
    // The two steps depend on each other: the run writes the file whose Windows path it is given,
    // and the wait then finds the same file through the drive_c folder.
    recipe.setup = {Action::Run{.exe = "${downloads}/setup.exe", .args = {"C:\\klt-made.txt"}},
                    Action::WaitForFile{.path = "${drive_c}/klt-made.txt", .timeoutSeconds = 30}};
    recipe.launch.dismissDialogs = std::vector<std::string>{"Prüfung – Hinweis"};
    std::vector<std::string> lines;
    auto sink = [&](const std::string& line) { lines.push_back(line); };
    // The display's size only shapes the registry; the windows go to the harness's X server.
    auto session = [&](LaunchOptions options) {
        // Each call makes a fresh session over the same recipe and data root, so the sessions
        // share one prefix and differ by their options. They also log into the same list.
        GameSession made(recipe, root, options, sink);
        made.setDisplays([] {
            return std::vector<Displays::Info>{{.id = 1,
                                                .isMain = true,
                                                .pointWidth = 1280,
                                                .pointHeight = 800,
                                                .pixelWidth = 1280,
                                                .pixelHeight = 800}};
        });
        return made;
    };
    GameSession game = session({});
    const GameLayout& layout = game.layout();
    // Declared after the temporary folder, so its destructor runs first, while the prefix is still
    // there.
    test::PrefixStop stop(wine, layout.prefix());
    fs::create_directories(layout.downloads());
    // The copy takes the name setup.exe because the recipe's run step asks for that name in the
    // downloads folder.
    fs::copy_file(setupExe, layout.downloads() / "setup.exe");

    // The setup run creates the prefix, imports the registry and runs the steps.
    game.setup(NoStore());
    EXPECT_THAT(lines, Contains("Lege Wine-Prefix an …"));
    EXPECT_THAT(lines, Contains("  [2/2] waitForFile …"));
    EXPECT_EQ(test::readFile(layout.driveC() / "klt-made.txt"), "installiert");
    // Wine keeps the current user's keys in user.reg and the machine's in system.reg. Reading both
    // files directly shows that the import reached each hive.
    EXPECT_NE(test::readFile(layout.prefix() / "user.reg").find("\"DefaultConnectionSettings\"=hex:46,00"),
              std::string::npos);
    EXPECT_NE(test::readFile(layout.prefix() / "system.reg").find("\"CurrentBuild\"=\"19045\""), std::string::npos);
    lines.clear();
    // The prefix is complete by now, so a second pass must find nothing to do and stay silent.
    game.ensurePrefix();
    // The streamed message is evaluated just on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(lines.empty()) << lines.front();

    // Steam started through the session, then stopped for another environment
    // and for another preset's registry.
    fs::copy_file(steamExe, SharedSteam::root(root) / "Program Files/steam.exe");
    LaunchPlan plan = game.prepareLaunch();
    const std::vector<std::string> steam{"C:\\Program Files (x86)\\Steam\\steam.exe"};
    game.spawnStore(plan, steam, layout.logs() / "steam.log");
    ASSERT_TRUE(waitFor([&] { return game.isStoreRunning(); }, 30s));
    // With the plan the store was started with, the check has to leave it running.
    game.restartStoreIfEnvironmentChanged(plan);
    EXPECT_TRUE(game.isStoreRunning());
    // The first pass turns the HUD on, which changes the environment. The second keeps it on and
    // adds the preset, so between the two passes the preset is what changes. Each pass finds the
    // store that the one before it left running.
    for (LaunchOptions options :
         {LaunchOptions{.metalHUD = true}, LaunchOptions{.displayPresetID = "gross", .metalHUD = true}}) {
        lines.clear();
        GameSession changed = session(options);
        LaunchPlan next = changed.prepareLaunch();
        changed.restartStoreIfEnvironmentChanged(next);
        EXPECT_THAT(lines, Contains("Steam läuft mit anderen Einstellungen – starte es neu …"));
        // The restart check does just the stopping; bringing the store up again is left to
        // spawnStore below, which also records the new environment.
        EXPECT_FALSE(changed.isStoreRunning());
        changed.spawnStore(next, steam, layout.logs() / "steam.log");
        ASSERT_TRUE(waitFor([&] { return changed.isStoreRunning(); }, 30s));
    }
    SharedSteam::stopSteam(layout, plan, {});
    // The client looks for its stop file every 100 ms, so its end is polled for and not expected
    // at once.
    ASSERT_TRUE(waitFor([&] { return game.isStoreRunning() == false; }, 30s));
    // The registry reaches its file once the prefix is idle.
    game.waitForIdle(60s);
    // 0x90 is 144, the value of the preset used in the last pass.
    EXPECT_NE(test::readFile(layout.prefix() / "user.reg").find("\"LogPixels\"=dword:00000090"), std::string::npos);

    // The helper presses the dialog whose title holds "ü" and "–".
    fs::path testee = layout.driveC() / "klt/dialog-testee.exe";
    // The program goes onto the prefix's C: drive, so that it can be started by the Windows path
    // C:\klt\dialog-testee.exe.
    fs::create_directories(testee.parent_path());
    fs::copy_file(fs::path(KLT_DIALOGS_TEST_PROGRAMS) / "dialog-testee.exe", testee);
    ProcessRunner::Environment environment = plan.environment;
    // This start bypasses the session, so the test has to supply a UTF-8 locale itself; under the
    // "C" locale set above, the "ü" and "–" in the title argument could not be relied on to arrive
    // intact.
    environment["LC_ALL"] = "C.UTF-8";
    ChildProcess shown = ProcessRunner().spawn(
        plan.engine.wine(), {"C:\\klt\\dialog-testee.exe", "60000", "Prüfung – Hinweis", "1", "0", "0"}, environment,
        layout.driveC(), layout.logs() / "testee.log");
    // Has to be set before the helper is spawned below, as it names the built helper program.
    test::ScopedEnv helper("KLT_DIALOGS_EXE", KLT_DIALOGS_EXE_PATH);
    game.spawnDialogHelper(plan, layout.logs() / "wine.log");
    // An exit status of 0 within the minute means that the dialog was answered; its own log then
    // tells which title was closed.
    EXPECT_EQ(shown.wait(std::chrono::steady_clock::now() + 60s, {}), 0);
    EXPECT_THAT(test::readFile(layout.logs() / "testee.log"), HasSubstr("closed \"Prüfung – Hinweis\" 1"));
    // The helper writes its log independently of the dialog program, so its line may appear after
    // that program has ended and is waited for. On failure the whole log is printed.
    EXPECT_TRUE(waitFor(
        [&] {
            return test::readFile(layout.logs() / "wine.log").find("\"Prüfung – Hinweis\" geschlossen") !=
                   std::string::npos;
        },
        30s))
        << test::readFile(layout.logs() / "wine.log");
}

}  // namespace
}  // namespace klt
