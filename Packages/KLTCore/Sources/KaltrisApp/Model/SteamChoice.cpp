/*
 * Picks the list index of the game to show Steam in. choose filters the candidates once, then
 * tries a prefix already running Steam, the standard-DPI games and finally all candidates.
 */
#include "KaltrisApp/Model/SteamChoice.h"

#include "RuntimeKit/Stores/StoreAdapter.h"

namespace klt::SteamChoice {

namespace {

bool isCandidate(const Game& game) {
    return game.storeKind == StoreKind::steam && !std::holds_alternative<GamePhase::NeedsAppUpdate>(game.phase) &&
           !std::holds_alternative<GamePhase::Unknown>(game.phase) &&
           !std::holds_alternative<GamePhase::NeedsSetup>(game.phase);
}

std::optional<std::size_t> newest(const std::vector<Game>& games, const std::vector<std::size_t>& among) {
    std::optional<std::size_t> best;
    for (std::size_t index : among) {
        // A game never played ranks below one with a session, yet can still win when no other was
        // played.
        Date start = games[index].lastSessionStart.value_or(Date::distantPast());
        if (!best || start > games[*best].lastSessionStart.value_or(Date::distantPast()))
            best = index;
    }
    return best;
}

}  // namespace

std::optional<std::size_t> choose(const std::vector<Game>& games, const std::function<bool(std::size_t)>& steamRuns) {
    std::vector<std::size_t> candidates, standard;
    for (std::size_t index = 0; index < games.size(); ++index)
        if (isCandidate(games[index])) {
            candidates.push_back(index);
            if (games[index].usesStandardDPI)
                standard.push_back(index);
        }
    for (std::size_t index : candidates)
        if (steamRuns(index)) {
            if (std::holds_alternative<GamePhase::Running>(games[index].phase) || games[index].usesStandardDPI)
                return index;
            // The first prefix running Steam decides alone; later ones are not asked, and the
            // session dates take over.
            break;
        }
    if (std::optional<std::size_t> chosen = newest(games, standard))
        return chosen;
    // Reached when no candidate keeps the standard DPI; without candidates the result is empty.
    return newest(games, candidates);
}

}  // namespace klt::SteamChoice
