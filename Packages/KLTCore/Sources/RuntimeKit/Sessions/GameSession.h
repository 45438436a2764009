#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/LogSink.h"
#include "KLTFoundation/ProcessRunner.h"
#include "Platform/Error.h"
#include "RecipeEngine/Action.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Provisioning/ComponentManifest.h"
#include "RuntimeKit/Provisioning/EngineInstall.h"
#include "RuntimeKit/Sessions/Displays.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"
#include "RuntimeKit/Stores/GameMovers.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace klt {

class StoreAdapter;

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

    // Where plans without a display look for the main one; callers without
    // an X server pass their own list.
    void setDisplays(Displays::Provider displays) { displays_ = std::move(displays); }

    // The installed engine named by the recipe ("Engines/<ref>" with an
    // executable bin/wine); SessionError otherwise.
    EngineInstall engine() const;
    // The components of the data root's "Components" folder, by folder name;
    // a folder without a readable component.json is left out. Never fails.
    std::vector<InstalledComponent> installedComponents() const;
    // The chosen profile when the recipe has it, else the recipe's default.
    std::optional<Recipe::GraphicsProfile> graphicsProfile() const;
    // The game's composed runtime and the profile's installed components.
    // SessionError for a missing profile or component, then for the engine.
    std::pair<EngineInstall, std::vector<InstalledComponent>> runtime() const;
    // The planner's plan (on the main display when none is given), with the
    // shared-Steam login values of a Steam game and the library drives appended.
    LaunchPlan plan(const std::optional<DisplayTarget>& display = std::nullopt) const;
    std::map<std::string, std::string> environment() const;
    // The prefix's drive_c once it exists, else the container.
    std::filesystem::path workingDirectory() const;
    // Whether any process of the game's prefix runs.
    bool isRunning() const;

    // Runs wine with the arguments in the prefix, its output appended to
    // "logs/wine-setup.log". A time-out or (with check) a status other than 0
    // throws the runner's error.
    ProcessRunner::Result wine(const std::vector<std::string>& arguments, std::optional<std::chrono::seconds> timeout,
                               bool check, std::stop_token stop = {}) const;
    // wineserver -w: waits until the prefix's last process ended.
    void waitForIdle(std::chrono::seconds timeout, std::stop_token stop = {}) const;
    // wineserver -k: ends every process of the prefix.
    void killAll(std::stop_token stop = {}) const;

    // The container's folders: home, home/Documents, logs, caches, tmp, downloads.
    void ensureDirectories() const;
    // Creates the prefix with wineboot when drive_c/windows/system32 is
    // missing; then links fonts and library drives and imports the registry,
    // for an existing prefix too.
    void ensurePrefix(std::stop_token stop = {}) const;
    // Writes the plan's registry (with the Windows version block for "win10"
    // and "win11") to "tmp/klt-settings.reg" and imports it with regedit /S.
    // The text's hash is kept in the prefix ("klt-registry.sha256") once the
    // import succeeded.
    void applyRegistry(const LaunchPlan& plan, std::stop_token stop = {}) const;
    // Whether the last import into this prefix was of the plan's text.
    bool isRegistryImported(const LaunchPlan& plan) const;

    // Sets the game up: the prefix, the shared Steam, then the recipe's setup
    // actions in order, each recorded in the journal once done and skipped on
    // later runs; store.installGame runs every time.
    void setup(const StoreAdapter& store, std::stop_token stop = {});
    // For a Steam game: releases the shared Steam (and Ubisoft Connect) from
    // the other prefixes and links it into this one, unless it runs here.
    void useSharedSteam(const LaunchPlan& plan, std::stop_token stop = {}) const;
    // Carries out a download, run, waitForFile, waitForProcessExit or
    // registry action; any other throws SessionError. A download lands in
    // "downloads" under its id; a run's program must lie in the container, the
    // external library or Wine's own programs.
    void perform(const Action& action, const LaunchPlan& plan, std::stop_token stop = {}) const;

    // Everything a launch needs in the container (shared Steam, host bundle,
    // fonts, drives, the registry while nothing of the game runs, the
    // pre-launch actions); returns the plan for it.
    LaunchPlan prepareLaunch(std::stop_token stop = {}) const;

    // Whether the recipe's store launcher runs in the prefix.
    bool isStoreRunning() const;

    // Starts the plan's wine with the command, without waiting. Records the
    // plan's fingerprint when this start brought the store up.
    void spawnStore(const LaunchPlan& plan, const std::vector<std::string>& arguments,
                    const std::filesystem::path& logFile) const;

    // SHA-256 of the sorted "name=value" lines.
    static std::string fingerprint(const std::map<std::string, std::string>& environment);
    // The fingerprint a store is started with: the environment's lines and,
    // after an empty line, the plan's registry text, since a preset changes
    // only the registry.
    static std::string fingerprint(const LaunchPlan& plan);

    // Stops a store that runs while the game does not and was started with
    // another fingerprint, then imports the plan's registry, which the launch
    // preparation left alone while the store ran.
    void restartStoreIfEnvironmentChanged(const LaunchPlan& plan, std::stop_token stop = {}) const;

    // klt-dialogs.exe: $KLT_DIALOGS_EXE when set and not empty, else beside
    // the program or in "../Resources" of its folder; the first that exists.
    static std::optional<std::filesystem::path> dialogHelper();
    // The same lookup for a given variable value and program folder.
    static std::optional<std::filesystem::path> findDialogHelper(
        const std::optional<std::string>& variable, const std::optional<std::filesystem::path>& programFolder);
    // Starts the helper for the recipe's dismissDialogs, without waiting;
    // failures are logged as warnings.
    void spawnDialogHelper(const LaunchPlan& plan, const std::filesystem::path& logFile) const;

    // Makes the attached library known to the shared Steam and places a stub
    // manifest there, so that Steam installs the game onto the drive.
    void prepareExternalInstall(const ExternalLibrary& library, const LaunchPlan& plan, std::stop_token stop) const;

    // Moves the game's files onto the library, or back without one (GameRelocation).
    void moveGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                  std::stop_token stop = {}) const;
    // Deletes the game's files, with the flag its container too (GameUninstall);
    // whether anything was deleted.
    bool uninstall(bool removeContainer, std::stop_token stop = {}) const;
    // Deletes a container folder, the symbolic links inside it first.
    static void removeContainer(const GameLayout& layout);

    static void printLine(const std::string& line);

private:
    ProcessRunner::Result runWine(const LaunchPlan& plan, const std::vector<std::string>& arguments,
                                  const RunOptions& options, std::stop_token stop) const;
    void runWineserver(const std::string& argument, std::chrono::seconds timeout, std::stop_token stop) const;
    std::string registryText(const LaunchPlan& plan) const;
    std::filesystem::path importedRegistry() const;
    // The reason when the file action was skipped.
    std::optional<std::string> applyFileAction(const Action& action, const LaunchPlan& plan) const;
    bool hasSharedSteamFor(const Action& action, const LaunchPlan& plan) const;
    std::string windowsProgram(const std::string& program) const;
    std::vector<std::filesystem::path> writableRoots() const;

    Recipe recipe_;
    DataRoot dataRoot_;
    GameLayout layout_;
    LaunchOptions options_;
    LogSink log_;
    std::optional<ExternalLibrary> installTarget_;
    ProcessRunner runner_;
    Displays::Provider displays_ = Displays::all;
};

}  // namespace klt
