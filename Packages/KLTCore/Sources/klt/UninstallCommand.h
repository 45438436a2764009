#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

// `klt uninstall <spiel> [--container]`: the game's files, with the flag its whole container.
namespace klt::UninstallCommand {

void run(const GameSession& session, bool withContainer);

}  // namespace klt::UninstallCommand
