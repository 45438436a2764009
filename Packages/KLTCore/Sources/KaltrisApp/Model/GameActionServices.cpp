/*
 * Builds the set of callables behind a game item's actions, thin lambdas that pass their arguments
 * on to the installer, the system check, the launcher or the session. They capture nothing, so the
 * set carries no state of its own between calls. None of them catches, so an exception from the
 * operation reaches whoever runs the action.
 */
#include "KaltrisApp/Model/GameActionServices.h"

#include "RuntimeKit/Stores/StoreAdapter.h"
#include "RuntimeKit/Stores/Stores.h"

namespace klt {

GameActionServices GameActionServices::standard() {
    GameActionServices s;
    s.missingRuntime = [](const CatalogClient& client, const Recipe& recipe, const DataRoot& dataRoot) {
        std::optional<CatalogIndex> index = client.cachedIndex();
        // Without an index there is nothing to compare the recipe with, so the result is empty
        // instead of an error.
        if (!index)
            return Installer::Missing{};
        // Comes first so that a reference that cannot be met ends the call before a result is
        // built.
        Installer::requireListed(recipe, *index, dataRoot);
        return Installer::missing(recipe, *index, dataRoot);
    };
    s.installEngine = [](const EngineEntry& engine, const std::string& base, const DataRoot& dataRoot,
                         const LogSink& log,
                         std::stop_token stop) { Installer::installEngine(engine, base, dataRoot, log, stop); };
    s.installComponent = [](const ComponentEntry& component, const std::string& base, const DataRoot& dataRoot,
                            const Installer::Consent& consent, const LogSink& log, std::stop_token stop) {
        Installer::installComponent(component, base, dataRoot, consent, log, stop);
    };
    s.setupGame = [](GameSession& session, std::stop_token stop) {
        session.setup(*Stores::adapter(session.recipe()), stop);
    };
    s.memoryCheck = [] { return SystemCheck::run(20.0); };
    // The session is moved into the launcher, which lives as long as its last holder.
    s.makeLauncher = [](GameSession session) { return std::make_shared<Launcher>(std::move(session)); };
    s.killAll = [](const GameSession& session, std::stop_token stop) { session.killAll(stop); };
    s.isStoreRunning = [](const GameSession& session) { return session.isStoreRunning(); };
    s.storePlan = [](const GameSession& session, bool storeRunning, std::stop_token stop) {
        // With the store running the prefix is left as it is and the stop token goes unused.
        return storeRunning ? session.plan() : session.prepareLaunch(stop);
    };
    s.spawnStore = [](const GameSession& session, const LaunchPlan& plan, const std::vector<std::string>& command,
                      const std::filesystem::path& log) { session.spawnStore(plan, command, log); };
    s.moveGame = [](const GameSession& session, const std::optional<ExternalLibrary>& to,
                    const MoveProgressCallback& progress,
                    std::stop_token stop) { session.moveGame(to, progress, stop); };
    s.uninstall = [](const GameSession& session, bool removeContainer, std::stop_token stop) {
        session.uninstall(removeContainer, stop);
    };
    return s;
}

}  // namespace klt
