#include "RuntimeKit/Sessions/LaunchPlanner.h"

#include "KLTFoundation/JSONCoding.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/GameContainerTest.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

Recipe hades(const std::string& kind, const std::string& vars = "") {
    return JSONCoding::decode<Recipe>(
        test::RecipeText{.id = "hades", .kind = kind, .appId = "1145360", .installFolder = "Hades", .extra = vars}
            .json());
}

struct BaseVariablesTest : test::GameContainerTest {
    BaseVariablesTest() : GameContainerTest({.id = "hades", .appId = "1145360", .installFolder = "Hades"}) {}

    EngineInstall engine = standInEngine();
    std::string r = layout.root().string();
    std::string driveC = r + "/prefix/drive_c";

    std::map<std::string, std::string> variables(const Recipe& recipe) {
        return LaunchPlanner::baseVariables(recipe, layout, engine, "crossover", "/home/anna").values;
    }
};

TEST_F(BaseVariablesTest, TheTwentyNamesOfASteamGame) {
    std::map<std::string, std::string> expected{
        {"root", r},
        {"prefix", r + "/prefix"},
        {"drive_c", driveC},
        {"home", r + "/home"},
        {"logs", r + "/logs"},
        {"downloads", r + "/downloads"},
        {"engine", engine.root.string()},
        {"win.user", "crossover"},
        {"win.profile", driveC + "/users/crossover"},
        {"documents", driveC + "/users/crossover/Documents"},
        {"win.localAppData", driveC + "/users/crossover/AppData/Local"},
        {"win.roamingAppData", driveC + "/users/crossover/AppData/Roaming"},
        {"steam", driveC + "/Program Files (x86)/Steam"},
        {"steamApps", driveC + "/Program Files (x86)/Steam/steamapps"},
        {"battlenet", driveC + "/Program Files (x86)/Battle.net"},
        {"gameDir", driveC + "/Program Files (x86)/Steam/steamapps/common/Hades"},
        {"store.appId", "1145360"},
        {"host.home", "/home/anna"},
        {"host.documents", "/home/anna/Documents"},
        {"crossover.bottles", "/home/anna/.cxoffice"},
    };
    EXPECT_EQ(variables(recipe), expected);
}

TEST_F(BaseVariablesTest, ExternalLibraryAndRecipeVariables) {
    GameLibraries::save({library}, root);
    test::writeFile(library.steamApps() / "appmanifest_1145360.acf", "\"StateFlags\" \"4\"");
    fs::create_directories(layout.root());
    auto steam = variables(recipe);
    EXPECT_EQ(steam["steamApps"], library.steamApps().string());
    EXPECT_EQ(steam["gameDir"], library.steamApps().string() + "/common/Hades");

    // Other kinds look into the prefix's own Steam folder.
    EXPECT_EQ(variables(hades("origin"))["gameDir"], driveC + "/Program Files (x86)/Steam/steamapps/common/Hades");
    EXPECT_EQ(variables(hades("steam", R"(, "vars": {"gameDir": "/x", "mine": "${steam}/y"})"))["gameDir"], "/x");
    // Battle.net without a product database: the recipe's folder on drive C:.
    EXPECT_EQ(variables(hades("battlenet"))["gameDir"], driveC + "/Program Files (x86)/Hades");
}

}  // namespace
}  // namespace klt
