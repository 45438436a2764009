/*
 * Begins with the standard services and overwrites five callbacks, so any service not assigned
 * here keeps its standard behaviour.
 */
#include "LauncherStandIns.h"

namespace klt::bench {

Launcher::Services standInLauncherServices(GameSession& session) {
    Launcher::Services services = Launcher::standardServices(session);
    services.memoryCheck = [] { return SystemCheck::Report{}; };
    // Only the process name is set; the other fields of the plan keep their defaults.
    services.prepareLaunch = [](std::stop_token) {
        LaunchPlan plan;
        plan.gameProcess = "Game.exe";
        return plan;
    };
    services.restartStoreIfEnvironmentChanged = [](const LaunchPlan&, std::stop_token) {};
    services.spawnStore = [](const LaunchPlan&, const std::vector<std::string>&, const std::filesystem::path&) {};
    services.spawnDialogHelper = [](const LaunchPlan&, const std::filesystem::path&) {};
    return services;
}

}  // namespace klt::bench
