#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/LogSink.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Provisioning/CatalogClient.h"
#include "RuntimeKit/Provisioning/Installer.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Sessions/Launcher.h"
#include "RuntimeKit/Sessions/SystemCheck.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"
#include "RuntimeKit/Stores/GameMovers.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace klt {

// What a game item's actions ask of the installers and the session layer.
// Every call but isStoreRunning runs on the action's worker thread. The
// standard set calls the real operations; tests play the sequences against
// a script of their own.
struct GameActionServices {
    // The engines and components the recipe lacks; none without a verified
    // cached index. Fails for a reference that index does not list and that
    // is not installed.
    std::function<Installer::Missing(const CatalogClient&, const Recipe&, const DataRoot&)> missingRuntime;
    std::function<void(const EngineEntry&, const std::string& base, const DataRoot&, const LogSink&, std::stop_token)>
        installEngine;
    std::function<void(const ComponentEntry&, const std::string& base, const DataRoot&, const Installer::Consent&,
                       const LogSink&, std::stop_token)>
        installComponent;
    // The session's setup through the recipe's store adapter.
    std::function<void(GameSession&, std::stop_token)> setupGame;

    // The memory check before a launch, for a game of 20 GB.
    std::function<SystemCheck::Report()> memoryCheck;
    // The launcher of one play, made on the main thread.
    std::function<std::shared_ptr<Launcher>(GameSession)> makeLauncher;
    // Ends every process of the game's prefix.
    std::function<void(const GameSession&, std::stop_token)> killAll;

    // Called on the main thread.
    std::function<bool(const GameSession&)> isStoreRunning;
    // The plan for opening the store: only computed while the store runs,
    // else with the prefix prepared for it.
    std::function<LaunchPlan(const GameSession&, bool storeRunning, std::stop_token)> storePlan;
    std::function<void(const GameSession&, const LaunchPlan&, const std::vector<std::string>& command,
                       const std::filesystem::path& log)>
        spawnStore;

    std::function<void(const GameSession&, const std::optional<ExternalLibrary>&, const MoveProgressCallback&,
                       std::stop_token)>
        moveGame;
    std::function<void(const GameSession&, bool removeContainer, std::stop_token)> uninstall;

    static GameActionServices standard();
};

}  // namespace klt
