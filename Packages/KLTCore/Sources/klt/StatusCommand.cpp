/*
 * Prints one line for the install state and, for a Steam recipe only, a second with the library
 * folder or a dash. The wording is kept apart from the session, in a function of the state alone.
 */
#include "klt/StatusCommand.h"

#include "KLTFoundation/Text.h"
#include "RuntimeKit/Stores/Steam.h"
#include "klt/Terminal.h"

namespace klt::StatusCommand {

void run(const GameSession& session) {
    const Recipe& recipe = session.recipe();
    Terminal::print(stateLine(Stores::installState(recipe, session.layout())));
    if (recipe.store.kind != StoreKind::steam)
        return;
    const std::optional<std::filesystem::path> steamApps = SteamAdapter::location(recipe, session.layout()).steamApps();
    Terminal::print("Steam-Bibliothek: " + (steamApps ? steamApps->string() : "–"));
}

std::string stateLine(const Stores::InstallState& state) {
    // The order decides: a detached library wins over the installed flag, and progress counts only
    // when neither applies.
    if (state.offlineLibrary)
        return "Speicherort „" + *state.offlineLibrary + "“ nicht angesteckt";
    if (state.installed)
        return "installiert – " +
               (state.externalLibrary ? "auf „" + *state.externalLibrary + "“" : "auf diesem Computer");
    if (!state.progress)
        return "nicht installiert";
    // Progress is a fraction: 0.42 is shown as 42 percent.
    return "wird geladen: " + Text::fixed(*state.progress * 100, 0) + " %";
}

}  // namespace klt::StatusCommand
