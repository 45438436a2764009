/*
 * Checks how a recipe's graphics profiles and display presets turn into defaults, launch options
 * and the list offered to the user. Recipes are decoded from JSON text, then passed to GameChoices
 * together with stored or current IDs. An ID the recipe lacks becomes an unset option.
 */
#include "KaltrisApp/Model/GameChoices.h"

#include "KLTFoundation/JSONCoding.h"
#include "Support/RecipeText.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

// The extra text is pasted into the recipe's JSON, so it has to start with a comma. An empty
// string gives a recipe without profiles and presets, whose default IDs are empty.
Recipe recipe(const std::string& extra) {
    return JSONCoding::decode<Recipe>(test::RecipeText{.extra = extra}.json());
}

// The default profile is deliberately second, so picking the first would show up as an error. No
// preset is marked default, and the experimental profiles are out of alphabetical order to reveal
// any sorting.
const std::string profiles = R"(, "graphicsProfiles": [
    {"id": "dxmt", "title": {}, "components": []},
    {"id": "d3dmetal", "title": {}, "default": true, "components": []},
    {"id": "beta", "title": {}, "status": "experimental", "components": []},
    {"id": "alpha", "title": {}, "status": "experimental", "components": []}],
  "displayPresets": [{"id": "native", "title": {}, "retina": false, "resolution": "native"},
                     {"id": "hidpi", "title": {}, "retina": true, "resolution": "native", "logPixels": 144}])";

TEST(GameChoicesTest, DefaultIDs) {
    EXPECT_EQ(GameChoices::defaultProfileID(recipe(profiles)), "d3dmetal");  // marked default
    EXPECT_EQ(GameChoices::defaultPresetID(recipe(profiles)), "native");  // else the first
    EXPECT_EQ(GameChoices::defaultProfileID(recipe("")), "");
    EXPECT_EQ(GameChoices::defaultPresetID(recipe("")), "");
}

TEST(GameChoicesTest, LaunchOptionsPassOnlyIDsTheRecipeHas) {
    struct Case {
        std::string profile;
        std::string preset;
        std::optional<std::string> expectedProfile;
        std::optional<std::string> expectedPreset;
    };
    // Profile and preset are judged separately: `beta` with `gone` keeps the profile and drops
    // only the preset. An experimental profile passes too, as only its presence in the recipe
    // counts here.
    const Case cases[] = {
        {"dxmt", "hidpi", "dxmt", "hidpi"},
        // Chosen before a catalog update removed them: the session's defaults instead.
        {"vulkan", "retina", std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt},
        {"beta", "gone", "beta", std::nullopt},
    };
    for (const Case& c : cases) {
        LaunchOptions options = GameChoices::launchOptions(recipe(profiles), c.profile, c.preset, true);
        // Comparing the whole struct also pins the values that do not come from the IDs, such as
        // the Windows user.
        EXPECT_EQ(options, (LaunchOptions{.graphicsProfileID = c.expectedProfile,
                                          .displayPresetID = c.expectedPreset,
                                          .metalHUD = true,
                                          .wineDebug = std::nullopt,
                                          .windowsUser = "crossover"}))
            << c.profile << " " << c.preset;
    }
}

TEST(GameChoicesTest, SelectableProfiles) {
    struct Case {
        bool showExperimental;
        std::string current;
        std::vector<std::string> offered;
    };
    // The result keeps the recipe's order. With experimental profiles hidden, a current choice of
    // `alpha` brings back only itself and not `beta`.
    const Case cases[] = {
        {false, "dxmt", {"dxmt", "d3dmetal"}},
        {false, "alpha", {"dxmt", "d3dmetal", "alpha"}},  // the current choice stays listed
        {true, "dxmt", {"dxmt", "d3dmetal", "beta", "alpha"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> offered;
        for (const Recipe::GraphicsProfile& profile :
             GameChoices::selectableProfiles(recipe(profiles), c.showExperimental, c.current))
            offered.push_back(profile.id);
        EXPECT_EQ(offered, c.offered) << c.current;
    }
}

}  // namespace
}  // namespace klt
