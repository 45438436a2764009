// Play: one launch through a launcher of its own, its states as the phase,
// its samples as the live values, the summary at the end; and the forced stop.
#include "KLTFoundation/JSONCoding.h"
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/GameDefaults.h"
#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Model/MainThread.h"
#include "KaltrisApp/Model/PlayPhase.h"
#include "KaltrisApp/Model/SessionTally.h"
#include "RuntimeKit/Sessions/GameLock.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace klt {

void GameItem::play() {
    if (GamePhase::isBusy(phase_))
        return;
    if (AppModel* owner = model())
        owner->setMemoryWarnings(actionServices_.memoryCheck().warnings);
    setPhase(GamePhase::Launching{"Wird vorbereitet …"});
    setBusyFromApp(true);
    std::shared_ptr<Launcher> launcher = actionServices_.makeLauncher(makeSession());
    setLauncher(launcher);
    cpuSum_ = 0;
    cpuCount_ = 0;
    setSessionWarnings(0);
    setCurrentMinute(0);
    setCurrentFootprintMB(0);
    setSessionMaxFootprintMB(0);
    const Date start = Date::now();

    QPointer<GameItem> item(this);
    launcher->setOnState(
        [item](Launcher::State state) { MainThread::post(item, [state](GameItem& game) { game.apply(state); }); });
    launcher->setOnSample([item](const SessionMonitor::Sample& sample) {
        MainThread::post(item, [sample](GameItem& game) { game.takeSample(sample); });
    });
    auto folder = std::make_shared<std::filesystem::path>();
    runAction(
        GameLock::Action::launch, [launcher, folder](std::stop_token stop) { *folder = launcher->run(stop); },
        [this, start, folder](const std::optional<std::string>& error) {
            if (error) {
                showFailure(*error);
            } else {
                endSession(start, *folder);
            }
            setLauncher(nullptr);
            setBusyFromApp(false);
        });
}

void GameItem::apply(Launcher::State state) {
    if (std::optional<Phase> next = PlayPhase::forState(state, recipe_))
        setPhase(std::move(*next));
}

void GameItem::takeSample(const SessionMonitor::Sample& sample) {
    setCurrentMinute(static_cast<int>(sample.minute));
    setCurrentFootprintMB(sample.footprintMB);
    setCurrentCPU(sample.cpuPercent);
    setSessionMaxFootprintMB(std::max(sessionMaxFootprintMB_, sample.footprintMB));
    cpuSum_ += sample.cpuPercent;
    cpuCount_ += 1;
    setSessionWarnings(sessionWarnings_ + SessionTally::warnings(sample));
}

void GameItem::endSession(Date start, const std::filesystem::path& folder) {
    SessionSummary summary = SessionTally::summary(
        start, Date::now(), {sessionMaxFootprintMB_, cpuSum_, cpuCount_, sessionWarnings_}, folder);
    setLastSession(summary);
    try {
        GameDefaults::setLastSession(*GameDefaults::userDefaults(), id_, summary);
    } catch (const EncodingError&) {
        // A summary that cannot be encoded is simply not stored.
    }
    refreshState();
}

void GameItem::forceStop() {
    // A running action keeps the busy state and the phase until it has ended;
    // it is only asked to stop, and the prefix is killed beside it.
    const bool actionRuns = actionRunning_;
    if (launcher_)
        launcher_->requestStop();
    else if (actionRuns)
        task_.request_stop();
    if (!actionRuns) {
        ++forcedStops_;
        setBusyFromApp(true);
        setPhase(GamePhase::Stopping{});
    }
    background().start([services = actionServices_, session = makeSession(), item = QPointer<GameItem>(this),
                        actionRuns](std::stop_token stop) {
        try {
            services.killAll(session, stop);
        } catch (const std::exception&) {
            // The phase is recomputed whatever the kill left running.
        }
        if (!actionRuns)
            MainThread::post(item, [](GameItem& game) { game.endForcedStop(); });
    });
}

void GameItem::endForcedStop() {
    if (--forcedStops_ > 0)
        return;
    try {
        refreshState();
    } catch (const std::exception& failure) {
        showFailure(failure.what());
    }
    setBusyFromApp(false);
}

}  // namespace klt
