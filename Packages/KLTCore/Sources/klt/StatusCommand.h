#pragma once

#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Stores/Stores.h"

#include <string>

// `klt status <spiel>`: the install state and, for Steam, the game's library.
namespace klt::StatusCommand {

void run(const GameSession& session);

// The install state's line: the detached library, where the game lies, or
// how far its download is.
std::string stateLine(const Stores::InstallState& state);

}  // namespace klt::StatusCommand
