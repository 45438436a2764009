#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/Stores.h"

#include <functional>

namespace klt {

// What the items ask of the machine to learn whether a game runs and what its
// store reports. Both may be called on any thread.
struct GameLookups {
    std::function<ProcessScanner::Snapshot()> scanProcesses;
    std::function<Stores::InstallState(const Recipe&, const GameLayout&)> installState;

    // The live process table and the real stores.
    static GameLookups standard();
};

}  // namespace klt
