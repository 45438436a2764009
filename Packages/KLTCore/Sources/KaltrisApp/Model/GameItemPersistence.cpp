/*
 * Carries a game's settings, last known size and last session between the item's fields and the
 * user defaults, turns the settings into launch options, and keeps the log and the disk sizes.
 * Loading assigns the fields directly, so it fires no change signals. Sizes take two paths: a
 * Steam game's size is set at once on the calling thread, while the folder walks run on a small
 * pool and post their numbers back to the main thread.
 */
#include "KaltrisApp/Model/GameItem.h"

#include "KaltrisApp/Model/GameChoices.h"
#include "KaltrisApp/Model/GameDefaults.h"
#include "KaltrisApp/Model/MainThread.h"
#include "KaltrisApp/Model/SessionSummaryReader.h"
#include "RuntimeKit/Stores/DiskUsage.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace klt {

namespace {

constexpr size_t logCapacity = 500;
constexpr Date::Span containerScanInterval{300};

// Container scans walk whole game folders: a few low-priority threads of
// their own, so that they never hold up the polls.
QThreadPool& diskScans() {
    // The application object is the pool's parent and deletes it, which waits for running scans; a
    // plain static pool would outlive the application.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(2);
        made->setThreadPriority(QThread::LowPriority);
        return made;
    }();
    return *pool;
}

}  // namespace

void GameItem::loadDefaults() {
    std::unique_ptr<QSettings> defaults = GameDefaults::userDefaults();
    GameDefaults::Settings settings = GameDefaults::settings(*defaults, recipe_);
    graphicsProfileID_ = std::move(settings.graphicsProfileID);
    displayPresetID_ = std::move(settings.displayPresetID);
    metalHUD_ = settings.metalHUD;
    showExperimental_ = settings.showExperimental;
    lastKnownGameBytes_ = GameDefaults::lastGameBytes(*defaults, id_);
    lastSession_ = GameDefaults::lastSession(*defaults, id_);
}

void GameItem::save() const {
    GameDefaults::saveSettings(*GameDefaults::userDefaults(), id_,
                               {graphicsProfileID_, displayPresetID_, metalHUD_, showExperimental_});
}

void GameItem::saveLastKnownGameBytes() const {
    GameDefaults::setLastGameBytes(*GameDefaults::userDefaults(), id_, lastKnownGameBytes_);
}

std::optional<SessionSummary> GameItem::latestSessionOnDisk(const GameLayout& layout) {
    return SessionSummaryReader::latestOnDisk(layout);
}

LaunchOptions GameItem::options() const {
    return GameChoices::launchOptions(recipe_, graphicsProfileID_, displayPresetID_, metalHUD_);
}

// A full log of 500 loses its oldest line and is back at 500 after the push; one of 700 lines
// would lose 201 at once.
void GameItem::appendLog(const std::string& line) {
    // In place and with one notification: a busy log grows by many lines a second.
    if (logLines_.size() >= logCapacity)
        logLines_.erase(logLines_.begin(), logLines_.end() - (logCapacity - 1));
    logLines_.push_back(line);
    emit logLinesChanged();
}

std::vector<Recipe::GraphicsProfile> GameItem::selectableProfiles() const {
    return GameChoices::selectableProfiles(recipe_, showExperimental_, graphicsProfileID_);
}

void GameItem::refreshDiskUsage(bool force) {
    refreshDiskUsage(force, nullptr);
}

void GameItem::refreshDiskUsage(bool force, const PollObservation* observed) {
    const GameLayout container = layout();
    auto takeGameBytes = [](GameItem& item, std::optional<int64_t> bytes) {
        item.setGameBytes(bytes);
        // A missing or zero size still shows as the current one but leaves the remembered size
        // alone, so displays can fall back on it.
        if (bytes && *bytes > 0 && bytes != item.lastKnownGameBytes())
            item.setLastKnownGameBytes(bytes);
    };
    if (recipe_.store.kind == "steam")
        takeGameBytes(*this, observed && observed->settled ? observed->settled->steamGameBytes
                                                           : DiskUsage::gameBytes(recipe_, container));
    Date now = Date::now();
    // A gap of exactly 300 still counts as too soon; without an earlier scan the walk goes ahead.
    if (!force && lastContainerScan_ && now - *lastContainerScan_ <= containerScanInterval)
        return;
    // Set before the walk starts, so unforced refreshes during a long scan don't queue another.
    lastContainerScan_ = now;
    // The job works on copies of recipe and container, so the item may change or go meanwhile.
    diskScans().start([self = QPointer<GameItem>(this), recipe = recipe_, container, takeGameBytes] {
        std::optional<int64_t> folderBytes = DiskUsage::gameFolderBytes(recipe, container);
        int64_t containerBytes = DiskUsage::containerBytes(container, recipe);
        bool steam = recipe.store.kind == "steam";
        MainThread::post(self, [=](GameItem& item) {
            item.setContainerBytes(containerBytes);
            // A Steam game got its size above; the folder's number must not overwrite it.
            if (!steam)
                takeGameBytes(item, folderBytes);
        });
    });
}

}  // namespace klt
