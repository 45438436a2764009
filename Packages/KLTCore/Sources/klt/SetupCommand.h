#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

#include <stop_token>

// `klt setup <spiel> [--extern]`: the prefix, the store and the recipe's setup steps.
namespace klt::SetupCommand {

// Sets the game up through its store's adapter; with toExternal the store
// installs onto the first registered external library. Only the Steam adapter
// can install there: any other store is refused before anything is set up.
void run(GameSession& session, bool toExternal, std::stop_token stop = {});

}  // namespace klt::SetupCommand
