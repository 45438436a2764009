#pragma once

#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"

#include <string>

// `klt ps <spiel>` and `klt stop <spiel>`: the processes of the game's prefix.
namespace klt::PrefixProcessCommands {

// One line per process of the prefix, in the scanner's order.
void list(const GameSession& session);
// Ends every process of the prefix.
void stop(const GameSession& session);

// Process id, tab, Windows program or "-", tab, the arguments joined by
// blanks and cut to their first 120 characters.
std::string line(const ProcessScanner::Info& process);

}  // namespace klt::PrefixProcessCommands
