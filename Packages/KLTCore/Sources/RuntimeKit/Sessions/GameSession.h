#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/LogSink.h"
#include "KLTFoundation/ProcessRunner.h"
#include "Platform/Error.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace klt {

// The per-game operations object: created for one operation on one game's
// container, keeping nothing in memory between operations.
class GameSession {
public:
    // A failure the session detects itself; what() is the German message.
    class SessionError : public Error {
    public:
        using Error::Error;
    };

    // The layout is the data root's container for the recipe's id. The default
    // sink prints each line to standard output.
    GameSession(Recipe recipe, DataRoot dataRoot, LaunchOptions options = {}, LogSink log = printLine);

    const Recipe& recipe() const { return recipe_; }
    const DataRoot& dataRoot() const { return dataRoot_; }
    const GameLayout& layout() const { return layout_; }
    const LaunchOptions& options() const { return options_; }
    const LogSink& log() const { return log_; }
    void setLog(LogSink log) { log_ = std::move(log); }
    // The external library onto which the next store install places the game.
    const std::optional<ExternalLibrary>& installTarget() const { return installTarget_; }
    void setInstallTarget(std::optional<ExternalLibrary> library) { installTarget_ = std::move(library); }

    // Whether the recipe's store launcher runs in the prefix.
    bool isStoreRunning() const;

    // Starts the plan's wine with the command, without waiting. Records the
    // environment's fingerprint when this start brought the store up.
    void spawnStore(const LaunchPlan& plan, const std::vector<std::string>& arguments,
                    const std::filesystem::path& logFile) const;

    // SHA-256 of the sorted "name=value" lines.
    static std::string fingerprint(const std::map<std::string, std::string>& environment);

    // Makes the attached library known to the shared Steam and places a stub
    // manifest there, so that Steam installs the game onto the drive.
    void prepareExternalInstall(const ExternalLibrary& library, const LaunchPlan& plan, std::stop_token stop) const;

    static void printLine(const std::string& line);

private:
    Recipe recipe_;
    DataRoot dataRoot_;
    GameLayout layout_;
    LaunchOptions options_;
    LogSink log_;
    std::optional<ExternalLibrary> installTarget_;
    ProcessRunner runner_;
};

}  // namespace klt
