/*
 * Measures stored profile and preset ids against the current recipe: ids it lacks become absent,
 * and experimental profiles are filtered out of the offer.
 */
#include "KaltrisApp/Model/GameChoices.h"

namespace klt::GameChoices {

namespace {

template <typename T>
std::string idOr(const std::optional<T>& pick) {
    return pick ? pick->id : std::string();
}

// The id when the recipe has it, else absent.
template <typename T>
std::optional<std::string> known(const std::string& id, const T* found) {
    // The pointer only tells whether the lookup succeeded; the result holds a copy of the id and
    // does not depend on the recipe.
    return found ? std::optional<std::string>(id) : std::nullopt;
}

}  // namespace

std::string defaultProfileID(const Recipe& recipe) {
    return idOr(recipe.defaultGraphicsProfile());
}

std::string defaultPresetID(const Recipe& recipe) {
    return idOr(recipe.defaultDisplayPreset());
}

LaunchOptions launchOptions(const Recipe& recipe, const std::string& graphicsProfileID,
                            const std::string& displayPresetID, bool metalHUD) {
    LaunchOptions options;
    options.graphicsProfileID = known(graphicsProfileID, recipe.graphicsProfile(graphicsProfileID));
    options.displayPresetID = known(displayPresetID, recipe.displayPreset(displayPresetID));
    options.metalHUD = metalHUD;
    // The same for every game; no stored choice reaches it.
    options.windowsUser = "crossover";
    return options;
}

std::vector<Recipe::GraphicsProfile> selectableProfiles(const Recipe& recipe, bool showExperimental,
                                                        const std::string& graphicsProfileID) {
    std::vector<Recipe::GraphicsProfile> offered;
    for (const Recipe::GraphicsProfile& profile : recipe.graphicsProfiles)
        if (showExperimental || profile.status != "experimental" || profile.id == graphicsProfileID)
            offered.push_back(profile);
    return offered;
}

}  // namespace klt::GameChoices
