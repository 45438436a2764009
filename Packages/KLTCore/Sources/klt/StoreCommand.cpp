#include "klt/StoreCommand.h"

#include "Platform/Cancellation.h"
#include "RuntimeKit/Stores/Stores.h"
#include "klt/Terminal.h"

namespace klt::StoreCommand {

void run(const GameSession& session, std::stop_token stop) {
    const LaunchPlan plan = session.prepareLaunch(stop);
    checkCancelled(stop);
    const std::string& kind = session.recipe().store.kind;
    const std::filesystem::path log = session.layout().logs() / (kind + ".log");
    session.spawnStore(plan, Stores::openCommand(session.recipe()), log);
    Terminal::print(Stores::displayName(kind) + " gestartet (Log: " + log.string() + ")");
}

}  // namespace klt::StoreCommand
