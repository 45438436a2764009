#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

#include <string>
#include <vector>

// `klt wine <spiel> -- <args…>`: any Wine program in the game's prefix.
namespace klt::WineCommand {

// Runs the plan's wine with the arguments in drive_c, its output appended to
// "logs/wine-manual.log", and prints Wine's status; Wine's own failure is no
// failure of the command. A prefix that is not set up yet is a CommandError
// pointing to `klt setup`. SIGINT and SIGTERM, blocked since start-up, are
// passed on to the program; what it and Wine started in the prefix is ended
// once it ended or its grace ran out, and the command exits as interrupted.
void run(const GameSession& session, const std::vector<std::string>& arguments);

}  // namespace klt::WineCommand
