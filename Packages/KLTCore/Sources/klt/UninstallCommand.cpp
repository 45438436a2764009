#include "klt/UninstallCommand.h"

#include "klt/Terminal.h"

namespace klt::UninstallCommand {

void run(const GameSession& session, bool withContainer, std::stop_token stop) {
    session.uninstall(withContainer, stop);
    const std::string& title = session.recipe().title;
    Terminal::print(withContainer ? "✓ " + title + " samt Container entfernt"
                                  : "✓ Spieldateien von " + title + " gelöscht");
}

}  // namespace klt::UninstallCommand
