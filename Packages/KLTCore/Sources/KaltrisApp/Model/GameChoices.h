#pragma once

#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <string>
#include <vector>

// The user's per-game choices measured against the game's current recipe.
namespace klt::GameChoices {

// The id of the recipe's default graphics profile (display preset): the first
// marked default, else the first; empty text without any.
std::string defaultProfileID(const Recipe& recipe);
std::string defaultPresetID(const Recipe& recipe);

// The options every session of the game is built with. A profile or preset id
// that the recipe does not have (one chosen before a catalog update dropped
// it, or none at all) goes on as absent, so the session takes the default
// instead of refusing every action.
LaunchOptions launchOptions(const Recipe& recipe, const std::string& graphicsProfileID,
                            const std::string& displayPresetID, bool metalHUD);

// The profiles the settings offer, in recipe order: experimental ones only
// when they are asked for, or when one is the current choice.
std::vector<Recipe::GraphicsProfile> selectableProfiles(const Recipe& recipe, bool showExperimental,
                                                        const std::string& graphicsProfileID);

}  // namespace klt::GameChoices
