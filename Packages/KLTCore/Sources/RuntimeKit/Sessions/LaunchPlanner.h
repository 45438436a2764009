#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RecipeEngine/Recipe.h"
#include "RecipeEngine/Variables.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <string>

namespace klt::LaunchPlanner {

// The twenty base variables of a launch ("root", "drive_c", "steamApps",
// "gameDir", "host.home", …) with the recipe's own `vars` merged over them.
Variables baseVariables(const Recipe& recipe, const GameLayout& layout, const EngineInstall& engine,
                        const std::string& windowsUser, const std::string& hostHome);

}  // namespace klt::LaunchPlanner
