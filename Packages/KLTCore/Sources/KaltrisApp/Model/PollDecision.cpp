/*
 * Compares what a poll saw with the phase a game shows and names the follow-up step. observe() and
 * observeFully() gather the facts through the lookups; decide() only judges them and changes
 * nothing itself.
 */
#include "KaltrisApp/Model/PollDecision.h"

#include "KaltrisApp/Model/PhaseRule.h"
#include "RuntimeKit/Stores/DiskUsage.h"

namespace klt::PollDecision {

Action decide(const GamePhase::Phase& phase, const PollObservation& observation, bool gameBytesKnown,
              std::string_view storeKind) {
    const bool running = observation.running;
    const Stores::InstallState& state = observation.state;
    if (std::holds_alternative<GamePhase::LibraryOffline>(phase))
        return running || !state.offlineLibrary ? Action::refreshState : Action::nothing;
    // Without a contradiction the game may still be downloading, so only the progress is updated.
    if (std::holds_alternative<GamePhase::NotInstalled>(phase))
        return running || state.installed || state.offlineLibrary ? Action::refreshState : Action::updateProgress;
    if (std::holds_alternative<GamePhase::Ready>(phase)) {
        if (running || !state.installed)
            return Action::refreshState;
        // Once the size is known no further scan is asked for. Steam is left out here;
        // observeFully() reads its size directly.
        return !gameBytesKnown && storeKind != "steam" ? Action::forceDiskScan : Action::nothing;
    }
    if (std::holds_alternative<GamePhase::Running>(phase))
        return running ? Action::nothing : Action::refreshState;
    // The remaining phases, such as Failed or the busy ones, are not changed by polling.
    return Action::nothing;
}

PollObservation observe(const PollInput& input, const ProcessScanner::Snapshot& snapshot, const GameLookups& lookups) {
    PollObservation result;
    // The search uses the caller's snapshot, so one process scan can serve several games; the
    // prefix ties it to this one.
    result.running = !ProcessScanner::find(input.gameProcess, input.layout.prefix(), snapshot).empty();
    result.state = lookups.installState(input.recipe, input.layout);
    return result;
}

PollObservation observeFully(const PollInput& input, const ProcessScanner::Snapshot& snapshot,
                             const GameLookups& lookups) {
    PollObservation result = observe(input, snapshot, lookups);
    const Recipe& recipe = input.recipe;
    // The journal is read only when the recipe has setup actions. For other stores the size stays
    // empty.
    result.settled = PollObservation::Settled{
        recipe.setup.empty() || PhaseRule::setupDone(recipe, Journal::load(input.layout.journal())),
        recipe.store.kind == "steam" ? DiskUsage::gameBytes(recipe, input.layout) : std::nullopt};
    return result;
}

}  // namespace klt::PollDecision
