/*
 * Sets up a game container around a copy of the shared harness's Wine prefix and runs klt against
 * it. install() comes first, as it creates the working folder that start() needs; writeRecipe()
 * then puts the recipe there. The caller owns the process from start(), while TearDown() ends what
 * still runs in the prefix.
 */
#include "kltTests/KltWineTest.h"

#include "KLTFoundation/JSONCoding.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "Support/Shell.h"
#include "Support/StandInPrograms.h"
#include "Support/WineHarness.h"

namespace klt::test {

void KltWineTest::TearDown() {
    if (prefixCopied_)
        WineHarness::shared().stopPrefix(layout.prefix());
}

void KltWineTest::install(const std::string& gameSource) {
    auto& wine = WineHarness::shared();
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(home);
    // "wine@9" must not exist yet, or cp would put the engine inside it instead of under that
    // name.
    shell("mkdir -p " + quoted(data.engines()) + " && cp -a " + quoted(wine.engine()) + " " +
          quoted(data.engines() / "wine@9"));
    wine.copyPrefix(layout.root());
    // Set only after the copy succeeded, so TearDown() leaves a prefix alone that was never made.
    prefixCopied_ = true;
    StandInPrograms::install(wine, SharedSteam::root(data) / "Program Files/steam.exe",
                             layout.driveC() / "Game/game.exe", gameSource);
}

void KltWineTest::writeRecipe(RecipeText text) const {
    // Whatever id the caller gave, the recipe must carry the fixture's, which the container's
    // layout was made from.
    text.id = id;
    Recipe recipe = JSONCoding::decode<Recipe>(text.json());
    recipe.graphicsProfiles = {{.id = "std"}};
    recipe.displayPresets = {{.id = "native", .resolution = "native"}};
    writeFile(work / "recipe.json", JSONCoding::encode(recipe));
}

std::unique_ptr<KltProcess> KltWineTest::start(const std::vector<std::string>& arguments,
                                               KltProcess::Output output) const {
    return std::make_unique<KltProcess>(KLT_EXE_PATH, arguments,
                                        std::map<std::string, std::string>{
                                            {"PATH", "/usr/bin:/bin"},
                                            {"HOME", home.string()},
                                            {"KLT_DATA_ROOT", data.url().string()},
                                            {"DISPLAY", WineHarness::shared().display()},
                                        },
                                        work, output);
}

}  // namespace klt::test
