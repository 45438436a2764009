/*
 * Hooks the shared stores into a game's prefix, after looking there for the stores' running
 * processes. A store whose program is running is left out of the request.
 */
#include "klt/LinkCommand.h"

#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/StoreAdapter.h"
#include "klt/Terminal.h"

namespace klt::LinkCommand {

void run(const GameSession& session) {
    const GameLayout& layout = session.layout();
    const bool steamRuns = !ProcessScanner::find("steam.exe", layout.prefix()).empty();
    const bool ubisoft = StoreKind::needsUbisoftConnect(session.recipe());
    // For a game without Ubisoft Connect the scan is skipped and this is false, so the request
    // below has to test the need as well.
    const bool ubisoftRuns = ubisoft && !ProcessScanner::find("upc.exe", layout.prefix()).empty();
    SharedSteam::adopt(session.dataRoot(), layout, session.options().windowsUser,
                       {.steam = !steamRuns, .ubisoft = ubisoft && !ubisoftRuns}, Terminal::print);
    Terminal::print("Gemeinsame Stores eingehängt.");
}

}  // namespace klt::LinkCommand
