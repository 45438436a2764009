#pragma once

#include "KaltrisApp/Model/GamePhase.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Sessions/Launcher.h"

#include <optional>

namespace klt::PlayPhase {

// The item's phase while its launcher is in the state, with the German status
// texts; nothing for `finished`, which leaves the phase to the end of the play.
std::optional<GamePhase::Phase> forState(Launcher::State state, const Recipe& recipe);

}  // namespace klt::PlayPhase
