#pragma once

#include <QObject>
#include <QPointer>

// moc reads only the Qt headers: it cannot parse the C++20 standard library.
#ifndef Q_MOC_RUN
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include "CatalogKit/CatalogModels.h"
#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/Date.h"
#include "KaltrisApp/Model/BackgroundWork.h"
#include "KaltrisApp/Model/GameActionServices.h"
#include "KaltrisApp/Model/GamePhase.h"
#include "KaltrisApp/Model/PollDecision.h"
#include "KaltrisApp/Model/SessionSummary.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Sessions/Launcher.h"
#include "RuntimeKit/Sessions/SessionMonitor.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"
#endif

namespace klt {

class AppModel;

// One catalogued game as the app shows and drives it: recipe and catalog
// entry, phase, the log of the current action, live values of a running
// session, sizes and the user's settings for it. Lives on the main thread;
// every tracked property notifies only when its value changes (recipe and
// entry on every assignment).
class GameItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(klt::Recipe recipe READ recipe WRITE setRecipe NOTIFY recipeChanged)
    Q_PROPERTY(Phase phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(std::vector<std::string> logLines READ logLines WRITE setLogLines NOTIFY logLinesChanged)
    Q_PROPERTY(int currentMinute READ currentMinute WRITE setCurrentMinute NOTIFY currentMinuteChanged)
    Q_PROPERTY(
        double currentFootprintMB READ currentFootprintMB WRITE setCurrentFootprintMB NOTIFY currentFootprintMBChanged)
    Q_PROPERTY(double currentCPU READ currentCPU WRITE setCurrentCPU NOTIFY currentCPUChanged)
    Q_PROPERTY(int sessionWarnings READ sessionWarnings WRITE setSessionWarnings NOTIFY sessionWarningsChanged)
    Q_PROPERTY(double sessionMaxFootprintMB READ sessionMaxFootprintMB WRITE setSessionMaxFootprintMB NOTIFY
                   sessionMaxFootprintMBChanged)
    Q_PROPERTY(
        std::optional<klt::SessionSummary> lastSession READ lastSession WRITE setLastSession NOTIFY lastSessionChanged)
    Q_PROPERTY(std::optional<double> downloadProgress READ downloadProgress WRITE setDownloadProgress NOTIFY
                   downloadProgressChanged)
    Q_PROPERTY(std::optional<std::string> storageName READ storageName WRITE setStorageName NOTIFY storageNameChanged)
    Q_PROPERTY(
        std::optional<std::string> activityTitle READ activityTitle WRITE setActivityTitle NOTIFY activityTitleChanged)
    Q_PROPERTY(std::optional<int64_t> gameBytes READ gameBytes WRITE setGameBytes NOTIFY gameBytesChanged)
    Q_PROPERTY(std::optional<int64_t> lastKnownGameBytes READ lastKnownGameBytes WRITE setLastKnownGameBytes NOTIFY
                   lastKnownGameBytesChanged)
    Q_PROPERTY(
        std::optional<int64_t> containerBytes READ containerBytes WRITE setContainerBytes NOTIFY containerBytesChanged)
    Q_PROPERTY(
        std::string graphicsProfileID READ graphicsProfileID WRITE setGraphicsProfileID NOTIFY graphicsProfileIDChanged)
    Q_PROPERTY(std::string displayPresetID READ displayPresetID WRITE setDisplayPresetID NOTIFY displayPresetIDChanged)
    Q_PROPERTY(bool metalHUD READ metalHUD WRITE setMetalHUD NOTIFY metalHUDChanged)
    Q_PROPERTY(bool showExperimental READ showExperimental WRITE setShowExperimental NOTIFY showExperimentalChanged)
    Q_PROPERTY(std::optional<klt::GameEntry> entry READ entry WRITE setEntry NOTIFY entryChanged)

public:
    using Phase = GamePhase::Phase;
    using SessionSummary = klt::SessionSummary;

    // The size shown on cards: measured, or remembered / from the recipe (approximate).
    struct DisplaySize {
        int64_t bytes = 0;
        bool approximate = false;
        bool operator==(const DisplaySize&) const = default;
    };

    // Loads the stored settings, values and last session, then computes the phase.
    GameItem(Recipe recipe, std::optional<GameEntry> entry, AppModel* model, QObject* parent = nullptr);
    ~GameItem() override;

    // Recomputes the phase, and with it storageName, downloadProgress and the disk usage.
    // Scans processes and reads files at once; callers decide when it may run.
    void refreshState();

    // One poll: the process and store lookups run off the main thread, their
    // result is applied here unless an app action runs; `done` follows on the
    // main thread, also when nothing changed.
    void pollRunning(std::function<void()> done = {});

    // The parts of a poll, so that one process scan can serve many games.
    // pollInput: none while an app action runs. applyPoll: main thread.
    std::optional<PollInput> pollInput() const;
    void applyPoll(const PollObservation& observation);

    // A library change's recomputation from one full observation, taken off
    // the main thread; an item that is busy by now is left alone.
    void applyRefresh(const PollObservation& observation);

    // A catalog reload's new recipe (and entry, when given); recomputes the
    // phase unless it is busy.
    void update(Recipe recipe, std::optional<GameEntry> entry);

    // Whether the chosen display preset (else the default one) leaves the DPI alone.
    bool usesStandardDPI() const;
    std::optional<DisplaySize> displaySize() const;

    // The game's container in the standard data root.
    GameLayout layout() const;

    // --- persistence, launch options, log and disk usage (GameItemPersistence.cpp)
    // The summary rebuilt from the newest usable session folder of a container.
    static std::optional<SessionSummary> latestSessionOnDisk(const GameLayout& layout);
    LaunchOptions options() const;
    // Appends a line, keeping the newest 500.
    void appendLog(const std::string& line);
    std::vector<Recipe::GraphicsProfile> selectableProfiles() const;
    void refreshDiskUsage(bool force);

    // --- actions (their own files)
    // The store's display name ("Steam", "Battle.net", "Ubisoft").
    std::string storeName() const;
    // Installs what the recipe lacks of engine and components (licences are
    // asked through the model), then sets the game up through its store, onto
    // the library for a Steam game when one is given. Not in a busy phase.
    void setup(std::optional<ExternalLibrary> target);
    // One launch through a launcher of its own: the phase follows its states,
    // the live values its samples, and the summary is stored at the end. Not
    // in a busy phase.
    void play();
    // Asks the running action to stop and ends every process of the prefix. A
    // running action keeps the busy state and the phase until it has ended;
    // without one the phase is stopping until the kill is done.
    void forceStop();
    // Opens the store's window in the prefix; the outcome is one log line.
    void openStore();
    // Only Steam and Battle.net games move.
    bool canMove() const;
    // To the library, or back to the machine without one; from ready or failed.
    void move(std::optional<ExternalLibrary> to);
    // The game's files, with the flag its whole container too; from failed,
    // libraryOffline, notInstalled or ready.
    void uninstall(bool removeContainer);
    // Shows the container folder in the file manager.
    void revealData() const;
    // What the actions ask of the installers and the session layer; tests replace it.
    void setActionServices(GameActionServices services);

    // --- tracked fields
    const Recipe& recipe() const { return recipe_; }
    void setRecipe(Recipe recipe);
    const std::string& id() const { return id_; }
    const Phase& phase() const { return phase_; }
    void setPhase(Phase phase);
    const std::vector<std::string>& logLines() const { return logLines_; }
    void setLogLines(std::vector<std::string> lines);
    int currentMinute() const { return currentMinute_; }
    void setCurrentMinute(int minute);
    double currentFootprintMB() const { return currentFootprintMB_; }
    void setCurrentFootprintMB(double megabytes);
    double currentCPU() const { return currentCPU_; }
    void setCurrentCPU(double percent);
    int sessionWarnings() const { return sessionWarnings_; }
    void setSessionWarnings(int warnings);
    double sessionMaxFootprintMB() const { return sessionMaxFootprintMB_; }
    void setSessionMaxFootprintMB(double megabytes);
    const std::optional<SessionSummary>& lastSession() const { return lastSession_; }
    void setLastSession(std::optional<SessionSummary> summary);
    std::optional<double> downloadProgress() const { return downloadProgress_; }
    void setDownloadProgress(std::optional<double> progress);
    const std::optional<std::string>& storageName() const { return storageName_; }
    void setStorageName(std::optional<std::string> name);
    const std::optional<std::string>& activityTitle() const { return activityTitle_; }
    void setActivityTitle(std::optional<std::string> title);
    std::optional<int64_t> gameBytes() const { return gameBytes_; }
    void setGameBytes(std::optional<int64_t> bytes);
    std::optional<int64_t> lastKnownGameBytes() const { return lastKnownGameBytes_; }
    // Also writes the user default "game.<id>.lastGameBytes".
    void setLastKnownGameBytes(std::optional<int64_t> bytes);
    std::optional<int64_t> containerBytes() const { return containerBytes_; }
    void setContainerBytes(std::optional<int64_t> bytes);
    // The four settings are written to the user defaults at every assignment.
    const std::string& graphicsProfileID() const { return graphicsProfileID_; }
    void setGraphicsProfileID(std::string id);
    const std::string& displayPresetID() const { return displayPresetID_; }
    void setDisplayPresetID(std::string id);
    bool metalHUD() const { return metalHUD_; }
    void setMetalHUD(bool on);
    bool showExperimental() const { return showExperimental_; }
    void setShowExperimental(bool on);
    const std::optional<GameEntry>& entry() const { return entry_; }
    void setEntry(std::optional<GameEntry> entry);

    // --- untracked fields
    // The launcher of a running launch, shared with the play task's thread.
    const std::shared_ptr<Launcher>& launcher() const { return launcher_; }
    void setLauncher(std::shared_ptr<Launcher> launcher) { launcher_ = std::move(launcher); }
    // True while one of the app's actions runs for this game; silences the poll.
    bool busyFromApp() const { return busyFromApp_; }
    // Clearing it once no action runs tells the model, which frees an item
    // that a reload dropped meanwhile.
    void setBusyFromApp(bool busy);
    const std::optional<Date>& lastContainerScan() const { return lastContainerScan_; }
    void setLastContainerScan(std::optional<Date> date) { lastContainerScan_ = date; }
    // The thread of the current action; a new one replaces it (joining the ended one).
    const std::jthread& task() const { return task_; }
    void setTask(std::jthread task) { task_ = std::move(task); }
    double cpuSum() const { return cpuSum_; }
    void setCpuSum(double sum) { cpuSum_ = sum; }
    int cpuCount() const { return cpuCount_; }
    void setCpuCount(int count) { cpuCount_ = count; }
    // The owning model; null once it is gone.
    AppModel* model() const;

    // Shows an error that escaped the item's work as the failure of what it did.
    void showFailure(const std::string& message);

signals:
    void recipeChanged();
    void phaseChanged();
    void logLinesChanged();
    void currentMinuteChanged();
    void currentFootprintMBChanged();
    void currentCPUChanged();
    void sessionWarningsChanged();
    void sessionMaxFootprintMBChanged();
    void lastSessionChanged();
    void downloadProgressChanged();
    void storageNameChanged();
    void activityTitleChanged();
    void gameBytesChanged();
    void lastKnownGameBytesChanged();
    void containerBytesChanged();
    void graphicsProfileIDChanged();
    void displayPresetIDChanged();
    void metalHUDChanged();
    void showExperimentalChanged();
    void entryChanged();

private:
    // With a poll's observation the phase follows what that poll saw, so one
    // process scan serves the cycle; without, it looks up processes and store now.
    void refreshState(const PollObservation* observed);
    // With a full observation a Steam game's size comes from it, not from the disk.
    void refreshDiskUsage(bool force, const PollObservation* observed);

    // Reads the per-game settings, lastKnownGameBytes and lastSession from the user defaults.
    void loadDefaults();
    // Writes the four settings of this game.
    void save() const;
    // Writes or removes "game.<id>.lastGameBytes".
    void saveLastKnownGameBytes() const;
    // The model's lookups, or the real ones once the model is gone.
    GameLookups lookups() const;

    // --- actions
    // The session of one action on the standard data root; its log lines come here.
    GameSession makeSession();
    // Runs the work on the action's thread, kept in task, holding the game's
    // lock in the action's name; `finished` follows on the main thread while
    // the item exists, with the error text when it threw (a busy game too).
    void runAction(std::string_view action, std::function<void(std::stop_token)> work,
                   std::function<void(const std::optional<std::string>& error)> finished);
    void apply(Launcher::State state);
    void takeSample(const SessionMonitor::Sample& sample);
    void endSession(Date start, const std::filesystem::path& folder);
    void endForcedStop();
    // An action's end that threw: failed with the message, and idle.
    void endActionWithFailure(const std::string& message);
    // The model's runner; the item's own once the model is gone.
    BackgroundWork& background();

    Recipe recipe_;
    std::string id_;
    Phase phase_{};
    std::vector<std::string> logLines_{};
    int currentMinute_ = 0;
    double currentFootprintMB_ = 0;
    double currentCPU_ = 0;
    int sessionWarnings_ = 0;
    double sessionMaxFootprintMB_ = 0;
    std::optional<SessionSummary> lastSession_{};
    std::optional<double> downloadProgress_{};
    std::optional<std::string> storageName_{};
    std::optional<std::string> activityTitle_{};
    std::optional<int64_t> gameBytes_{};
    std::optional<int64_t> lastKnownGameBytes_{};
    std::optional<int64_t> containerBytes_{};
    std::string graphicsProfileID_{};
    std::string displayPresetID_{};
    bool metalHUD_ = false;
    bool showExperimental_ = false;
    std::shared_ptr<Launcher> launcher_{};
    bool busyFromApp_ = false;
    std::optional<Date> lastContainerScan_{};
    std::jthread task_{};
    double cpuSum_ = 0;
    int cpuCount_ = 0;
    std::optional<GameEntry> entry_;
    QPointer<AppModel> model_;
    GameActionServices actionServices_ = GameActionServices::standard();
    bool actionRunning_ = false;  // a kept action's task has not ended yet
    int forcedStops_ = 0;  // forced stops that hold the busy state themselves
    BackgroundWork ownWork_;  // last: its jobs end before the rest of the item goes
};

}  // namespace klt
