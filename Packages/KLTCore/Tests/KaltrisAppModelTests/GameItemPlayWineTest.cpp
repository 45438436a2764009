// One play from the game item under real Wine, on the standard session layer:
// a stand-in Steam starts a stand-in game that comes back once.
#include "KaltrisApp/Model/GameDefaults.h"
#include "KaltrisApp/Model/GameItem.h"

#include "KLTFoundation/JSONCoding.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "Support/RecipeText.h"
#include "Support/Shell.h"
#include "Support/StandInPrograms.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QSettings>
#include <QTest>

namespace klt {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Runs a single play from start to idle with a copied engine and prefix in a temporary folder, so
// nothing here is scripted through replaced services. The environment, engine, recipe and programs
// must be in place before the item is built and played. The item then reports through
// phaseChanged, and the test compares those phases, the stored summary and the processes left in
// the prefix.
TEST(GameItemPlayWineTest, PlaysUnderWineAndStoresTheSession) {
    auto& wine = test::WineHarness::shared();
    test::ScopedEnv display("DISPLAY", wine.display().c_str());
    test::TempFolder folder;
    test::ScopedEnv dataRoot("KLT_DATA_ROOT", (folder / "data").c_str());
    // QSettings objects created before this call keep their old path, so it comes before the item
    // is built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((folder / "settings").string()));
    const DataRoot root = DataRoot::standard();
    // The folder name is the engine's id and version joined by @. Only the parent is created
    // first, since cp would nest the engine one level deeper in an existing wine@9.
    test::shell("mkdir -p " + test::quoted(root.engines()) + " && cp -a " + test::quoted(wine.engine()) + " " +
                test::quoted(root.engines() / "wine@9"));
    Recipe recipe = JSONCoding::decode<Recipe>(test::RecipeText{.id = "funke", .title = "Funke"}.json());
    recipe.graphicsProfiles = {{.id = "std"}};
    recipe.displayPresets = {{.id = "native", .resolution = "native"}};
    const GameLayout layout = root.game(recipe.id);
    wine.copyPrefix(layout.root());
    // Declared after the folder and before the item, so destruction runs item, prefix stop,
    // folder.
    test::PrefixStop stop(wine, layout.prefix());
    test::StandInPrograms::install(wine, SharedSteam::root(root) / "Program Files/steam.exe",
                                   layout.driveC() / "Game/game.exe", test::StandInPrograms::relaunchingGame());

    GameItem item(recipe, std::nullopt, nullptr);
    item.setGraphicsProfileID("std");
    item.setDisplayPresetID("native");
    std::vector<std::string> phases;
    QObject::connect(&item, &GameItem::phaseChanged, [&] { phases.push_back(GamePhase::name(item.phase())); });
    item.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item.busyFromApp(); }, 120000));

    // The name leaves out the progress text, so three launching texts appear as three equal
    // entries.
    EXPECT_THAT(phases, ElementsAre("launching", "launching", "launching", "running", "stopping", "running", "stopping",
                                    "notInstalled"));
    ASSERT_TRUE(item.lastSession()) << (item.logLines().empty() ? "" : item.logLines().back());
    const fs::path sessionFolder = item.lastSession()->folder;
    EXPECT_EQ(sessionFolder.parent_path(), layout.logs());
    EXPECT_TRUE(fs::exists(sessionFolder / "metrics.csv"));
    EXPECT_EQ(GameDefaults::lastSession(*GameDefaults::userDefaults(), "funke"), item.lastSession());
    EXPECT_TRUE(ProcessScanner::processes(layout.prefix()).empty());
}

}  // namespace
}  // namespace klt
