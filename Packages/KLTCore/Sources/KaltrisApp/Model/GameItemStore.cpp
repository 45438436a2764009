// Opening the store, moving the game with its progress text, uninstalling,
// and showing the container in the file manager.
#include "KaltrisApp/Model/FolderReveal.h"
#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Model/MainThread.h"
#include "KaltrisApp/Model/SpaceRefusal.h"
#include "KaltrisApp/Model/TransferMeter.h"
#include "RuntimeKit/Sessions/GameLock.h"
#include "RuntimeKit/Stores/StoreAdapter.h"
#include "RuntimeKit/Stores/Stores.h"

#include <exception>
#include <memory>

namespace klt {

// Tells whether the recipe's store kind can relocate a game at all. move() checks it again itself,
// so a stray call for another store does nothing.
bool GameItem::canMove() const {
    return recipe_.store.kind == StoreKind::steam || recipe_.store.kind == StoreKind::battlenet;
}

// Works on a background thread and leaves the phase and the busy flag alone. Success and failure
// alike come back as one log line.
void GameItem::openStore() {
    GameSession session = makeSession();
    // Asked once, so that the choice of lock and the store plan below rest on the same answer.
    const bool storeRunning = actionServices_.isStoreRunning(session);
    // A store kind of "steam" gives "steam.log". The path is built here because the session is
    // moved into the job below.
    const std::filesystem::path log = session.layout().logs() / (recipe_.store.kind + ".log");
    // The job holds copies and a QPointer instead of the item itself, which may be deleted before
    // the job ends. It reaches the item only through MainThread::post.
    background().start([services = actionServices_, session = std::move(session), storeRunning, log, name = storeName(),
                        item = QPointer<GameItem>(this)](std::stop_token stop) {
        std::string line;
        try {
            // Showing a running store's window changes nothing; starting it prepares the prefix.
            std::optional<GameLock> lock;
            // The lock lives until the try block ends, so it covers both planning and spawning. If
            // taking it throws, the catch below turns that into the log line.
            if (!storeRunning)
                lock.emplace(session.dataRoot(), session.recipe().id, session.recipe().title,
                             GameLock::Action::storeStart);
            LaunchPlan plan = services.storePlan(session, storeRunning, stop);
            services.spawnStore(session, plan, Stores::openCommand(session.recipe()), log);
            line = name + " geöffnet.";
        } catch (const std::exception& failure) {
            line = std::string("Fehler: ") + failure.what();
        }
        MainThread::post(item, [line](GameItem& game) { game.appendLog(line); });
    });
}

// An empty target means this computer. The phase turns busy first, the transfer runs through
// runAction, and the last callback settles the phase again.
void GameItem::move(std::optional<ExternalLibrary> to) {
    if (!canMove())
        return;
    // Failed is accepted beside Ready so that a move that went wrong can be tried again. The
    // SettingUp phase set below makes a second call return here.
    if (!std::holds_alternative<GamePhase::Failed>(phase_) && !std::holds_alternative<GamePhase::Ready>(phase_))
        return;
    const std::string target = to ? to->name : "diesen Computer";
    const std::string moving = "Wird auf " + target + " verschoben …";
    setPhase(GamePhase::SettingUp{moving});
    setActivityTitle("Wird verschoben");
    GameSession session = makeSession();
    auto meter = std::make_shared<TransferMeter>();
    setBusyFromApp(true);

    // The callback never touches the item directly but queues each report for the main thread. The
    // meter is shared because every queued piece of work needs the same one.
    MoveProgressCallback progress = [item = QPointer<GameItem>(this), meter, moving](const MoveProgress& report) {
        MainThread::post(item, [meter, moving, report](GameItem& game) {
            // A report may still be queued when the phase has already changed. Without this test
            // it would put a finished or failed game back into SettingUp.
            if (std::holds_alternative<GamePhase::SettingUp>(game.phase()))
                game.setPhase(GamePhase::SettingUp{moving + " " + meter->describe(report)});
        });
    };
    runAction(
        GameLock::Action::move,
        [services = actionServices_, session = std::move(session), to = std::move(to),
         progress = std::move(progress)](std::stop_token stop) {
            try {
                services.moveGame(session, to, progress, stop);
            } catch (const SteamGameMover::SpaceError& refusal) {
                // Replaces the mover's space error with one whose text spaceRefusal has written.
                // Other exceptions pass through unchanged.
                throw Error(spaceRefusal(refusal));
            }
        },
        [this, target](const std::optional<std::string>& error) {
            if (error) {
                setPhase(GamePhase::Failed{*error});
                appendLog("Fehler beim Verschieben: " + *error);
            } else {
                appendLog("Verschoben auf " + target + ".");
                refreshState();
            }
            setBusyFromApp(false);
            setActivityTitle(std::nullopt);
        });
}

// Also allowed when the game is not installed or its library is offline, since removeContainer can
// ask for more than the game files.
void GameItem::uninstall(bool removeContainer) {
    if (!std::holds_alternative<GamePhase::Failed>(phase_) &&
        !std::holds_alternative<GamePhase::LibraryOffline>(phase_) &&
        !std::holds_alternative<GamePhase::NotInstalled>(phase_) && !std::holds_alternative<GamePhase::Ready>(phase_))
        return;
    setPhase(GamePhase::SettingUp{removeContainer ? "Wird vollständig entfernt …" : "Wird deinstalliert …"});
    setActivityTitle("Wird deinstalliert");
    GameSession session = makeSession();
    setBusyFromApp(true);
    runAction(
        GameLock::Action::uninstall,
        [services = actionServices_, session = std::move(session), removeContainer](std::stop_token stop) {
            services.uninstall(session, removeContainer, stop);
        },
        [this, removeContainer](const std::optional<std::string>& error) {
            if (error) {
                setPhase(GamePhase::Failed{*error});
                appendLog("Fehler beim Deinstallieren: " + *error);
            } else {
                appendLog(removeContainer ? "Spiel und Container entfernt." : "Spieldateien gelöscht.");
                // The container size is forgotten only when the container went too; the game size
                // is cleared either way. After an error both stay as they were.
                if (removeContainer)
                    setContainerBytes(std::nullopt);
                setGameBytes(std::nullopt);
                refreshState();
                refreshDiskUsage(true);
            }
            setBusyFromApp(false);
            setActivityTitle(std::nullopt);
        });
}

void GameItem::revealData() const {
    FolderReveal::reveal(layout().root());
}

}  // namespace klt
