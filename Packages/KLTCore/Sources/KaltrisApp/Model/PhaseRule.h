#pragma once

#include "CatalogKit/Capabilities.h"
#include "KaltrisApp/Model/GamePhase.h"
#include "RecipeEngine/Journal.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Stores/Stores.h"

#include <functional>
#include <optional>
#include <string>

namespace klt {

// How a game's phase follows from its recipe check, its processes, its setup
// journal and its store, in that order: each later look happens only when the
// earlier ones left the phase open.
namespace PhaseRule {

// needsAppUpdate with its German reason when the verdict is not ok.
std::optional<GamePhase::Phase> appUpdatePhase(const Capabilities::Verdict& verdict);

// Whether every setup action of the recipe is marked done in the journal.
bool setupDone(const Recipe& recipe, const Journal& journal);

// The phase the store reports, and what the item takes from it.
struct StoreOutcome {
    GamePhase::Phase phase;
    std::optional<std::string> storageName;  // the external library, attached or not
    std::optional<double> downloadProgress;  // only while not installed
    bool operator==(const StoreOutcome&) const = default;
};
StoreOutcome fromStore(const Stores::InstallState& state);

// The phase after an ok verdict; the store is consulted only when neither
// the process nor the setup test decides.
struct Outcome {
    GamePhase::Phase phase;
    std::optional<StoreOutcome> store;
    bool operator==(const Outcome&) const = default;
};
Outcome compute(const std::function<bool()>& gameRuns, const std::function<bool()>& setupIsDone,
                const std::function<Stores::InstallState()>& installState);

}  // namespace PhaseRule

}  // namespace klt
