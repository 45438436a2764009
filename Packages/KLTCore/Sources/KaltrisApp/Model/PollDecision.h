#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KaltrisApp/Model/GameLookups.h"
#include "KaltrisApp/Model/GamePhase.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/Stores.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klt {

// What a poll looks up off the main thread: copies taken on the main thread.
struct PollInput {
    std::string gameProcess;  // the recipe's Windows executable name
    GameLayout layout;
    Recipe recipe;
};

// What it found: lookups that find nothing count as not running and not installed.
struct PollObservation {
    bool running = false;
    Stores::InstallState state{};
    // The rest of a full look, so that the whole phase can be recomputed
    // without touching the disk: the setup journal's verdict and a Steam
    // game's measured size.
    struct Settled {
        bool setupDone = false;
        std::optional<int64_t> steamGameBytes;
        bool operator==(const Settled&) const = default;
    };
    std::optional<Settled> settled{};
    bool operator==(const PollObservation&) const = default;
};

// How the 4-second poll reacts to what it saw. It acts only in the phases
// libraryOffline, notInstalled, ready and running; every other phase belongs
// to an action or waits for the user.
namespace PollDecision {

enum class Action {
    nothing,
    refreshState,  // the observation no longer fits the phase
    updateProgress,  // notInstalled: take the store's download progress
    forceDiskScan,  // ready, size unknown and not a Steam game
};

Action decide(const GamePhase::Phase& phase, const PollObservation& observation, bool gameBytesKnown,
              std::string_view storeKind);

// The lookups of one game against a process snapshot; any thread.
PollObservation observe(const PollInput& input, const ProcessScanner::Snapshot& snapshot, const GameLookups& lookups);
// The same with everything a recomputation of the phase reads; any thread.
PollObservation observeFully(const PollInput& input, const ProcessScanner::Snapshot& snapshot,
                             const GameLookups& lookups);

}  // namespace PollDecision

}  // namespace klt
