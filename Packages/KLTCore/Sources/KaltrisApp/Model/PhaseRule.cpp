/*
 * Derives a game's phase from facts handed in, without keeping state. appUpdatePhase() covers a
 * recipe the app cannot handle; compute() then checks the process, the setup and the store, and
 * stops at the first that decides. fromStore() translates the store's report for it.
 */
#include "KaltrisApp/Model/PhaseRule.h"

#include <algorithm>

namespace klt::PhaseRule {

namespace {

// " (a, b)" for missing capability names, nothing without any.
std::string missingList(std::vector<std::string> names) {
    if (names.empty())
        return {};
    // Sorted so that the same missing names give the same text, and thus an equal phase, in
    // whatever order they arrive.
    std::sort(names.begin(), names.end());
    std::string text = " (";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i > 0 ? ", " : "") + names[i];
    return text + ")";
}

}  // namespace

std::optional<GamePhase::Phase> appUpdatePhase(const Capabilities::Verdict& verdict) {
    if (const auto* update = std::get_if<Capabilities::NeedsAppUpdate>(&verdict)) {
        std::string reason =
            update->minVersion ? "Braucht Kaltris " + update->minVersion->description() : "Braucht neue Funktionen";
        return GamePhase::NeedsAppUpdate{reason + missingList(update->missing)};
    }
    if (const auto* schema = std::get_if<Capabilities::UnsupportedSchema>(&verdict))
        return GamePhase::NeedsAppUpdate{"Spielpaket-Format " + std::to_string(schema->schemaVersion) + " ist zu neu"};
    // Nothing means that the verdict raises no objection and the phase is still open.
    return std::nullopt;
}

bool setupDone(const Recipe& recipe, const Journal& journal) {
    // A recipe without setup actions counts as done, since all_of is true for an empty range.
    return std::all_of(recipe.setup.begin(), recipe.setup.end(),
                       [&](const Action& action) { return journal.isDone(Journal::key(recipe.id, "setup", action)); });
}

StoreOutcome fromStore(const Stores::InstallState& state) {
    // An offline library outranks the installed flag, so such a game does not appear as Ready.
    if (state.offlineLibrary)
        return {GamePhase::LibraryOffline{*state.offlineLibrary}, state.externalLibrary, std::nullopt};
    if (state.installed)
        return {GamePhase::Ready{}, state.externalLibrary, std::nullopt};
    return {GamePhase::NotInstalled{}, state.externalLibrary, state.progress};
}

Outcome compute(const std::function<bool()>& gameRuns, const std::function<bool()>& setupIsDone,
                const std::function<Stores::InstallState()>& installState) {
    // The inputs are functions so that a running game costs neither a setup test nor a store look.
    // An empty store part tells the caller that the store was not asked.
    if (gameRuns())
        return {GamePhase::Running{}, std::nullopt};
    if (!setupIsDone())
        return {GamePhase::NeedsSetup{}, std::nullopt};
    StoreOutcome store = fromStore(installState());
    return {store.phase, store};
}

}  // namespace klt::PhaseRule
