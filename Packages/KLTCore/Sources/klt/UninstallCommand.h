#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

#include <stop_token>

// `klt uninstall <spiel> [--container]`: the game's files, with the flag its whole container.
namespace klt::UninstallCommand {

void run(const GameSession& session, bool withContainer, std::stop_token stop = {});

}  // namespace klt::UninstallCommand
