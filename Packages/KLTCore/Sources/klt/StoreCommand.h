#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

#include <stop_token>

// `klt store <spiel>` (also `steam`, `battlenet`): the game's store alone, prepared as for a launch.
namespace klt::StoreCommand {

// Starts the store's window with its log in "logs/<kind>.log" and does not wait for it.
void run(const GameSession& session, std::stop_token stop = {});

}  // namespace klt::StoreCommand
