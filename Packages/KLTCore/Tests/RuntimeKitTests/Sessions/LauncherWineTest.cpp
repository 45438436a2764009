// One launch under real Wine: a stand-in Steam starts a stand-in game on
// "-applaunch"; the game runs a few seconds, starts itself once more and exits.
#include "RuntimeKit/Sessions/Launcher.h"

#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/Text.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "Support/RecipeText.h"
#include "Support/Shell.h"
#include "Support/StandInPrograms.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

TEST(LauncherWineTest, LaunchesWatchesRelaunchesAndShutsDownUnderWine) {
    auto& wine = test::WineHarness::shared();
    test::ScopedEnv display("DISPLAY", wine.display().c_str());
    test::TempFolder folder;
    DataRoot root(folder / "data");
    // Only the parent folder is made first. If wine@9 already existed, cp -a would put the engine
    // inside it, one level too deep.
    test::shell("mkdir -p " + test::quoted(root.engines()) + " && cp -a " + test::quoted(wine.engine()) + " " +
                test::quoted(root.engines() / "wine@9"));
    Recipe recipe = JSONCoding::decode<Recipe>(test::RecipeText{.id = "spark"}.json());
    recipe.graphicsProfiles = {{.id = "std"}};
    recipe.displayPresets = {{.id = "native", .resolution = "native"}};
    std::vector<std::string> lines;
    // The callback holds a reference to lines, so lines is declared before the session and
    // outlives it.
    GameSession session(recipe, root, {}, [&](const std::string& line) { lines.push_back(line); });
    session.setDisplays([] {
        return std::vector<Displays::Info>{
            {.id = 1, .isMain = true, .pointWidth = 1280, .pointHeight = 800, .pixelWidth = 1280, .pixelHeight = 800}};
    });
    const GameLayout& layout = session.layout();
    wine.copyPrefix(layout.root());
    // Declared after folder, so its destructor runs before the temporary folder with the prefix is
    // removed.
    test::PrefixStop stop(wine, layout.prefix());
    test::StandInPrograms::install(wine, SharedSteam::root(root) / "Program Files/steam.exe",
                                   layout.driveC() / "Game/game.exe", test::StandInPrograms::relaunchingGame());

    Launcher launcher(session);
    std::vector<std::string> states;
    launcher.setOnState([&](Launcher::State state) { states.push_back(std::string(Launcher::rawValue(state))); });
    int samples = 0;
    launcher.setOnSample([&](const SessionMonitor::Sample&) { ++samples; });
    // A short interval, because the game runs for only a few seconds and the row check below needs
    // at least two samples.
    launcher.setSampleInterval(1s);
    const fs::path sessionFolder = launcher.run();

    // The game runs twice, so gameRunning and waitingForRelaunch each appear twice. The second
    // wait sees no new start and leads to the shutdown. ElementsAre also fails on an extra,
    // missing or swapped state.
    EXPECT_THAT(states, ElementsAre("preparing", "startingStore", "waitingForGame", "gameRunning", "waitingForRelaunch",
                                    "gameRunning", "waitingForRelaunch", "shuttingDown", "finished"));
    EXPECT_THAT(lines, Contains(MatchesRegex("game\\.exe neu gestartet \\(PID [0-9]+, Neustart 1\\)")));
    EXPECT_THAT(lines, Contains("Beende Steam …"));
    EXPECT_EQ(sessionFolder.parent_path(), layout.logs());
    EXPECT_TRUE(sessionFolder.filename().string().starts_with("session-"));
    EXPECT_NE(test::readFile(sessionFolder / "launch.sh").find("-applaunch"), std::string::npos);
    EXPECT_TRUE(fs::exists(sessionFolder / "wine.log"));
    const std::string csv = test::readFile(sessionFolder / "metrics.csv");
    // The rows are views into csv, which must stay alive and unchanged while they are used.
    std::vector<std::string_view> rows = Text::nonEmptyLines(csv);
    // Fatal, since rows[0] is read next. Three rows are the header and two samples.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "zeit,minute,footprint_mb,cpu_pct,swapins");
    // The header stands once although the game started twice, so the relaunch continues the same
    // table.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), rows[0]), 1);
    // One callback for each data row: with three rows, samples must be 2.
    EXPECT_EQ(static_cast<size_t>(samples), rows.size() - 1);
    // Checked while stop is still in scope, so the launcher itself must have ended the prefix's
    // processes.
    EXPECT_TRUE(ProcessScanner::processes(layout.prefix()).empty());
}

}  // namespace
}  // namespace klt
