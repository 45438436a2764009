/*
 * Lets the session delete the game's files or its whole container, then picks one of four messages
 * from the flag and the result.
 */
#include "klt/UninstallCommand.h"

#include "klt/Terminal.h"

namespace klt::UninstallCommand {

void run(const GameSession& session, bool withContainer, std::stop_token stop) {
    // False means there was nothing to remove; that is an ordinary message, not a failure.
    const bool deleted = session.uninstall(withContainer, stop);
    const std::string& title = session.recipe().title;
    if (!deleted)
        Terminal::print(withContainer ? "Kein Container von " + title + " vorhanden – nichts entfernt"
                                      : "Keine Spieldateien von " + title + " gefunden – nichts gelöscht");
    else
        Terminal::print(withContainer ? "✓ " + title + " samt Container entfernt"
                                      : "✓ Spieldateien von " + title + " gelöscht");
}

}  // namespace klt::UninstallCommand
