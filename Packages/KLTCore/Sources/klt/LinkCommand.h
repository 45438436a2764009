#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

// `klt link <spiel>`: the shared Steam (and Ubisoft Connect) into the prefix, without starting anything.
namespace klt::LinkCommand {

// Links each shared store that the game needs and that does not run in its prefix.
void run(const GameSession& session);

}  // namespace klt::LinkCommand
