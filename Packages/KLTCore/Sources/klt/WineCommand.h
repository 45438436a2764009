#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

#include <string>
#include <vector>

// `klt wine <spiel> -- <args…>`: any Wine program in the game's prefix.
namespace klt::WineCommand {

// Runs the plan's wine with the arguments in drive_c, its output appended to
// "logs/wine-manual.log", and prints Wine's status; Wine's own failure is no
// failure of the command.
void run(const GameSession& session, const std::vector<std::string>& arguments);

}  // namespace klt::WineCommand
