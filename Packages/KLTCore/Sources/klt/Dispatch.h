#pragma once

#include "klt/CommandLine.h"

#include <string>

// Picks and runs the one command of a run: those without a game first, then,
// after the recipe lookup and with a session for the game, the game commands.
namespace klt::Dispatch {

// Runs the command to its end: an immediate one on the calling thread, a
// long one on a worker while the caller waits. Failures are thrown, an
// unknown command as "Unbekannter Befehl …" with the usage text.
void run(const std::string& command, CommandLine& line);

}  // namespace klt::Dispatch
