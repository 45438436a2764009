/*
 * Holds the state of one game and derives its phase from processes, setup journal and store state.
 * refreshState() feeds PhaseRule with fresh lookups or with a PollObservation and publishes the
 * outcome through the setters, which signal the change. pollRunning() makes the observation on a
 * background thread and posts it to the main thread, where applyPoll() picks what to do with it.
 * While busyFromApp_ is set, polls change nothing. Lookups and background threads come from the
 * AppModel when there is one, else from the standard set and the item's own BackgroundWork.
 */
#include "KaltrisApp/Model/GameItem.h"

#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/MainThread.h"
#include "KaltrisApp/Model/PhaseRule.h"

#include <algorithm>
#include <exception>

namespace klt {

namespace {

// Stores the value and notifies only when it changed.
template <class T, class Signal>
void assign(GameItem* item, T& field, T value, Signal changed) {
    if (field == value)
        return;
    // Stored before the signal goes out, so a slot that reads the field back sees the new value.
    field = std::move(value);
    emit(item->*changed)();
}

}  // namespace

// id_ is copied from recipe_, as the parameter has been moved from by then; this needs recipe_ to
// be declared before id_.
GameItem::GameItem(Recipe recipe, std::optional<GameEntry> entry, AppModel* model, QObject* parent)
    : QObject(parent), recipe_(std::move(recipe)), id_(recipe_.id), entry_(std::move(entry)), model_(model) {
    loadDefaults();
    std::optional<SessionSummary> onDisk = latestSessionOnDisk(layout());
    // The summary on disk wins when none is held or when it started later; with equal starts the
    // held one stays. It is set without a signal, since nobody can be connected during
    // construction.
    if (onDisk && (!lastSession_ || lastSession_->start < onDisk->start))
        lastSession_ = std::move(onDisk);
    refreshState();
}

GameItem::~GameItem() = default;

AppModel* GameItem::model() const {
    return model_.data();
}

BackgroundWork& GameItem::background() {
    return model_ ? model_->background() : ownWork_;
}

void GameItem::setBusyFromApp(bool busy) {
    busyFromApp_ = busy;
    // The model hears of it only when no action of the item is running either.
    if (!busy && !actionRunning_ && model_)
        model_->itemBecameIdle(this);
}

void GameItem::showFailure(const std::string& message) {
    setPhase(GamePhase::Failed{message});
    appendLog("Fehler: " + message);
}

GameLayout GameItem::layout() const {
    return DataRoot::standard().game(id_);
}

GameLookups GameItem::lookups() const {
    return model_ ? model_->lookups() : GameLookups::standard();
}

void GameItem::refreshState() {
    refreshState(nullptr);
}

// With an observation, its findings stand in for new lookups: running and state always, setupDone
// only when it carries a settled part. With null everything is looked up on the calling thread.
void GameItem::refreshState(const PollObservation* observed) {
    Capabilities::Verdict verdict =
        Capabilities::check(recipe_.schemaVersion, recipe_.minAppVersion, recipe_.requiredCapabilities,
                            Capabilities::appVersion(), Capabilities::supported(), 1);
    // A verdict that yields a phase settles the matter, so neither disk usage nor processes are
    // looked at.
    if (std::optional<Phase> update = PhaseRule::appUpdatePhase(verdict)) {
        setPhase(std::move(*update));
        return;
    }
    refreshDiskUsage(false, observed);
    const GameLayout container = layout();
    const GameLookups look = lookups();
    // Handed over as callables, so a lookup costs something only when compute() calls it.
    PhaseRule::Outcome outcome = PhaseRule::compute(
        [&] {
            if (observed)
                return observed->running;
            auto runs = [&](const ProcessScanner::Snapshot& snapshot) {
                return !ProcessScanner::find(recipe_.launch.gameProcess, container.prefix(), snapshot).empty();
            };
            // A snapshot shared by the model spares this item a process scan of its own.
            const ProcessScanner::Snapshot* shared = model_ ? model_->reloadSnapshot() : nullptr;
            return shared ? runs(*shared) : runs(look.scanProcesses());
        },
        [&] {
            if (observed && observed->settled)
                return observed->settled->setupDone;
            // A recipe without setup steps counts as set up, and its journal is not read.
            return recipe_.setup.empty() || PhaseRule::setupDone(recipe_, Journal::load(container.journal()));
        },
        [&] { return observed ? observed->state : look.installState(recipe_, container); });
    // Without a store state the storage name and the download progress keep their old values.
    if (!outcome.store) {
        setPhase(std::move(outcome.phase));
        return;
    }
    setStorageName(outcome.store->storageName);
    // notInstalled comes with the store's progress; the other two phases clear it.
    if (std::holds_alternative<GamePhase::NotInstalled>(outcome.phase)) {
        setPhase(std::move(outcome.phase));
        setDownloadProgress(outcome.store->downloadProgress);
    } else if (std::holds_alternative<GamePhase::Ready>(outcome.phase)) {
        // Cleared before the phase changes, so a slot on phaseChanged that finds Ready no longer
        // sees a half-finished download.
        setDownloadProgress(std::nullopt);
        setPhase(std::move(outcome.phase));
    } else {
        setPhase(std::move(outcome.phase));
        setDownloadProgress(std::nullopt);
    }
}

std::optional<PollInput> GameItem::pollInput() const {
    if (busyFromApp_)
        return std::nullopt;
    return PollInput{recipe_.launch.gameProcess, layout(), recipe_};
}

void GameItem::applyPoll(const PollObservation& observation) {
    // Asked again although pollInput() did: the item can have become busy while the worker was
    // observing.
    if (busyFromApp_)
        return;
    switch (PollDecision::decide(phase_, observation, gameBytes_.has_value(), recipe_.store.kind)) {
    case PollDecision::Action::refreshState:
        refreshState(&observation);
        break;
    case PollDecision::Action::updateProgress:
        setDownloadProgress(observation.state.progress);
        break;
    case PollDecision::Action::forceDiskScan:
        refreshDiskUsage(true);
        break;
    case PollDecision::Action::nothing:
        break;
    }
}

void GameItem::applyRefresh(const PollObservation& observation) {
    // Stricter than applyPoll(): a busy phase also refuses, because a refresh would overwrite the
    // phase of the action under way.
    if (busyFromApp_ || GamePhase::isBusy(phase_))
        return;
    refreshState(&observation);
}

// done may be empty. It runs at once when there is nothing to observe, else after the observation
// was applied, even if applying it failed.
void GameItem::pollRunning(std::function<void()> done) {
    std::optional<PollInput> input = pollInput();
    if (!input) {
        if (done)
            done();
        return;
    }
    // Input and lookups are taken here on the calling thread, so the worker reads no member of the
    // item. The QPointer does not keep the item alive and turns null when it is destroyed.
    background().start([self = QPointer<GameItem>(this), input = std::move(*input), look = lookups(),
                        done = std::move(done)](std::stop_token) {
        PollObservation observation = PollDecision::observe(input, look.scanProcesses(), look);
        MainThread::post(self, [observation, done](GameItem& item) {
            // Qt does not support exceptions passing through its event loop, so a failure ends
            // here as a Failed phase and done still runs.
            try {
                item.applyPoll(observation);
            } catch (const std::exception& failure) {
                item.showFailure(failure.what());
            }
            if (done)
                done();
        });
    });
}

void GameItem::update(Recipe recipe, std::optional<GameEntry> entry) {
    setRecipe(std::move(recipe));
    // No entry means no news and leaves the old one in place.
    if (entry)
        setEntry(std::move(entry));
    // A busy item takes the new recipe at once but keeps its phase.
    if (!GamePhase::isBusy(phase_))
        refreshState();
}

bool GameItem::usesStandardDPI() const {
    const auto& presets = recipe_.displayPresets;
    auto chosen = std::find_if(presets.begin(), presets.end(),
                               [&](const Recipe::DisplayPreset& preset) { return preset.id == displayPresetID_; });
    // A chosen id that the recipe does not have falls back to the default preset. No preset at
    // all, or one without logPixels, means standard DPI.
    std::optional<Recipe::DisplayPreset> preset =
        chosen != presets.end() ? std::optional(*chosen) : recipe_.defaultDisplayPreset();
    return !preset || !preset->logPixels;
}

// Prefers the measured size, flagged false; else the last known size or, when none is held, the
// recipe's installSize, flagged true. Measured 0, last known 5000 and installSize 8000 give 5000
// and true. Sizes of zero or less are not shown.
std::optional<GameItem::DisplaySize> GameItem::displaySize() const {
    if (gameBytes_ && *gameBytes_ > 0)
        return DisplaySize{*gameBytes_, false};
    std::optional<int64_t> bytes = lastKnownGameBytes_ ? lastKnownGameBytes_ : recipe_.store.installSize;
    if (!bytes || *bytes <= 0)
        return std::nullopt;
    return DisplaySize{*bytes, true};
}

void GameItem::setRecipe(Recipe recipe) {
    recipe_ = std::move(recipe);
    // Sent without a comparison, so listeners also hear of an equal recipe.
    emit recipeChanged();
}

void GameItem::setPhase(Phase phase) {
    assign(this, phase_, std::move(phase), &GameItem::phaseChanged);
}

void GameItem::setLogLines(std::vector<std::string> lines) {
    assign(this, logLines_, std::move(lines), &GameItem::logLinesChanged);
}

void GameItem::setCurrentMinute(int minute) {
    assign(this, currentMinute_, minute, &GameItem::currentMinuteChanged);
}

void GameItem::setCurrentFootprintMB(double megabytes) {
    // The comparison is exact, so even the smallest change in the reading signals.
    assign(this, currentFootprintMB_, megabytes, &GameItem::currentFootprintMBChanged);
}

void GameItem::setCurrentCPU(double percent) {
    assign(this, currentCPU_, percent, &GameItem::currentCPUChanged);
}

void GameItem::setSessionWarnings(int warnings) {
    assign(this, sessionWarnings_, warnings, &GameItem::sessionWarningsChanged);
}

void GameItem::setSessionMaxFootprintMB(double megabytes) {
    assign(this, sessionMaxFootprintMB_, megabytes, &GameItem::sessionMaxFootprintMBChanged);
}

void GameItem::setLastSession(std::optional<SessionSummary> summary) {
    // Changes the member only; the summary is not written to the user defaults here.
    assign(this, lastSession_, std::move(summary), &GameItem::lastSessionChanged);
}

void GameItem::setDownloadProgress(std::optional<double> progress) {
    assign(this, downloadProgress_, progress, &GameItem::downloadProgressChanged);
}

void GameItem::setStorageName(std::optional<std::string> name) {
    assign(this, storageName_, std::move(name), &GameItem::storageNameChanged);
}

void GameItem::setActivityTitle(std::optional<std::string> title) {
    assign(this, activityTitle_, std::move(title), &GameItem::activityTitleChanged);
}

void GameItem::setGameBytes(std::optional<int64_t> bytes) {
    assign(this, gameBytes_, bytes, &GameItem::gameBytesChanged);
}

void GameItem::setLastKnownGameBytes(std::optional<int64_t> bytes) {
    assign(this, lastKnownGameBytes_, bytes, &GameItem::lastKnownGameBytesChanged);
    // Runs even when the value was equal and no signal went out, as assign() returns only from
    // itself.
    saveLastKnownGameBytes();
}

void GameItem::setContainerBytes(std::optional<int64_t> bytes) {
    assign(this, containerBytes_, bytes, &GameItem::containerBytesChanged);
}

void GameItem::setGraphicsProfileID(std::string id) {
    assign(this, graphicsProfileID_, std::move(id), &GameItem::graphicsProfileIDChanged);
    // Comes after the assignment so the new choice is what gets saved; the three setters below
    // keep the same order.
    save();
}

void GameItem::setDisplayPresetID(std::string id) {
    assign(this, displayPresetID_, std::move(id), &GameItem::displayPresetIDChanged);
    save();
}

void GameItem::setMetalHUD(bool on) {
    assign(this, metalHUD_, on, &GameItem::metalHUDChanged);
    save();
}

void GameItem::setShowExperimental(bool on) {
    assign(this, showExperimental_, on, &GameItem::showExperimentalChanged);
    save();
}

// Like setRecipe(), signals on each call, equal or not.
void GameItem::setEntry(std::optional<GameEntry> entry) {
    entry_ = std::move(entry);
    emit entryChanged();
}

}  // namespace klt
