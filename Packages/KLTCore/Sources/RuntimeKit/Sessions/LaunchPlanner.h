#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RecipeEngine/Recipe.h"
#include "RecipeEngine/Variables.h"
#include "RuntimeKit/Provisioning/ComponentManifest.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Turns a game's recipe, container, composed runtime, display and the user's
// choices into a LaunchPlan. Holds only store- and Wine-level knowledge; all
// that is particular to a game comes from its recipe. Reads no file itself
// beyond the store adapters' install state, writes none, keeps no state.
namespace klt::LaunchPlanner {

using Environment = std::map<std::string, std::string>;

// The plan for one launch. components are the installed components of the
// profile; hostEnvironment is the caller's environment, of which only the
// user, locale and windowing-session variables reach Wine (USER becomes the
// Windows user of the options). Throws PlanError for a missing profile,
// preset or component, an unsupported launch and an environment key that is
// not a variable name; passes on Variables::UnresolvedError.
LaunchPlan plan(const Recipe& recipe, const GameLayout& layout, const EngineInstall& engine,
                const std::vector<InstalledComponent>& components, const DisplayTarget& display,
                const LaunchOptions& options, const Environment& hostEnvironment);

// The DLLs that no game loads in either version ("winemenubuilder.exe",
// "mscoree", "mshtml" and Steam's two overlay renderers), each with the empty value.
const std::map<std::string, std::string>& baseDllOverrides();

// The twenty base variables of a launch ("root", "drive_c", "steamApps",
// "gameDir", "host.home", …) with the recipe's own `vars` merged over them.
Variables baseVariables(const Recipe& recipe, const GameLayout& layout, const EngineInstall& engine,
                        const std::string& windowsUser, const std::string& hostHome);

}  // namespace klt::LaunchPlanner

namespace klt {

// The Windows path of the game's executable for the store kinds "steam" (on
// drive C, or with a layout on the external library that holds the game) and
// "battlenet"; nothing for every other kind.
std::optional<std::string> gameExecutableWindowsPath(const Recipe& recipe, const std::optional<GameLayout>& layout);

}  // namespace klt
