/*
 * Sets up a game with the adapter that matches its recipe's store. An external target has to be
 * chosen and stored in the session before the setup starts, since the setup call itself receives
 * only the adapter and the stop token. Errors in that choice therefore end the command ahead of
 * the setup.
 */
#include "klt/SetupCommand.h"

#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/StoreAdapter.h"
#include "RuntimeKit/Stores/Stores.h"
#include "klt/CommandError.h"
#include "klt/Terminal.h"

#include <memory>

namespace klt::SetupCommand {

namespace {

// The first registered library, whether or not its drive is attached.
ExternalLibrary installTarget(const GameSession& session, const StoreAdapter& store) {
    const Recipe& recipe = session.recipe();
    // Asked before the libraries are loaded, so another store gets this answer even when no
    // library is registered, and with it the way through a later move.
    if (store.kind() != StoreKind::steam)
        throw CommandError(Stores::displayName(recipe.store.kind) +
                           " installiert nicht auf den externen Speicherort: ohne --extern einrichten und danach mit "
                           "klt move " +
                           recipe.id + " verschieben");
    const std::vector<ExternalLibrary> libraries = GameLibraries::load(session.dataRoot());
    // Guards the access to the first element below, which an empty list does not have.
    if (libraries.empty())
        throw GameSession::SessionError("Kein externer Speicherort (klt library add)");
    return libraries.front();
}

}  // namespace

void run(GameSession& session, bool toExternal, std::stop_token stop) {
    const Recipe& recipe = session.recipe();
    Terminal::print("Richte " + recipe.title + " ein unter " + session.layout().root().string());
    // Owned here and lent to the session by reference, so it lives until the setup has returned.
    const std::unique_ptr<StoreAdapter> store = Stores::adapter(recipe);
    if (toExternal) {
        // Left untouched without the option, so the session keeps the target it already has.
        session.setInstallTarget(installTarget(session, *store));
        Terminal::print("Speicherort für die Spieldateien: " + session.installTarget()->name);
    }
    session.setup(*store, stop);
    Terminal::print("Fertig. Als Nächstes: klt store " + recipe.id + "  (Anmeldung) bzw. klt launch " + recipe.id);
}

}  // namespace klt::SetupCommand
