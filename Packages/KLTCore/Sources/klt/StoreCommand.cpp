/*
 * Prepares the session as for a launch, makes sure the store's program exists in the prefix and
 * only then spawns it. The log is named after the recipe's store kind.
 */
#include "klt/StoreCommand.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "Platform/Cancellation.h"
#include "Platform/Files.h"
#include "RuntimeKit/Stores/Stores.h"
#include "klt/CommandError.h"
#include "klt/Terminal.h"

#include <algorithm>
#include <string_view>

namespace klt::StoreCommand {

namespace {

// Wine would start nothing for a missing store and say so only in the log.
void requireProgram(const GameSession& session, const std::string& windowsPath) {
    // Cuts three characters without looking at them, so the path must lie on drive C:
    // "C:\Games\a.exe" becomes "Games/a.exe", looked up below drive_c.
    std::string relative = windowsPath.substr(std::string_view("C:\\").size());
    std::ranges::replace(relative, '\\', '/');
    if (!Files::exists(CaseInsensitivePath::resolve(session.layout().driveC(), relative)))
        throw CommandError(windowsPath + " fehlt im Prefix von " + session.recipe().title + " – zuerst: klt setup " +
                           session.recipe().id);
}

}  // namespace

void run(const GameSession& session, std::stop_token stop) {
    const LaunchPlan plan = session.prepareLaunch(stop);
    // A stop requested during the preparation takes effect here, before anything is spawned.
    checkCancelled(stop);
    const std::vector<std::string> command = Stores::openCommand(session.recipe());
    // The first element is the program's Windows path.
    requireProgram(session, command.front());
    const std::string& kind = session.recipe().store.kind;
    const std::filesystem::path log = session.layout().logs() / (kind + ".log");
    session.spawnStore(plan, command, log);
    Terminal::print(Stores::displayName(kind) + " gestartet (Log: " + log.string() + ")");
}

}  // namespace klt::StoreCommand
