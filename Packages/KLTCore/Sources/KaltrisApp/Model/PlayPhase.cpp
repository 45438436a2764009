/*
 * Translates the launcher's state into the phase a game shows during play, building the status
 * texts from the store's display name and the recipe's title.
 */
#include "KaltrisApp/Model/PlayPhase.h"

#include "RuntimeKit/Stores/StoreAdapter.h"
#include "RuntimeKit/Stores/Stores.h"

namespace klt::PlayPhase {

std::optional<GamePhase::Phase> forState(Launcher::State state, const Recipe& recipe) {
    const std::string store = Stores::displayName(recipe.store.kind);
    switch (state) {
    case Launcher::State::preparing:
        return GamePhase::Launching{"Wird vorbereitet …"};
    case Launcher::State::startingStore:
        return GamePhase::Launching{store + " startet …"};
    case Launcher::State::waitingForGame: {
        // A store displayed as "Steam" becomes "Steam/Ubisoft" when the recipe also needs Ubisoft
        // Connect.
        const std::string login = store + (StoreKind::needsUbisoftConnect(recipe) ? "/Ubisoft" : "");
        return GamePhase::Launching{"Warte auf " + recipe.title + " – ggf. bei " + login + " anmelden"};
    }
    case Launcher::State::gameRunning:
        return GamePhase::Running{};
    case Launcher::State::waitingForRelaunch:
    case Launcher::State::shuttingDown:
        return GamePhase::Stopping{};
    case Launcher::State::finished:
        return std::nullopt;
    }
    // The switch has no default, so compilers can warn about an unhandled state. This line serves
    // values outside the enumeration.
    return std::nullopt;
}

}  // namespace klt::PlayPhase
