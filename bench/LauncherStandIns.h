#pragma once

#include "RuntimeKit/Sessions/Launcher.h"

namespace klt::bench {

// The launcher's standard services for the session, with every check and
// operation that would touch Wine or a store replaced by one that does
// nothing: what is left watches "Game.exe" in the real process table.
Launcher::Services standInLauncherServices(GameSession& session);

}  // namespace klt::bench
