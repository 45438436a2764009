// The install action, the runtime download before it, and what every action
// shares: the session with its log sink, the store's name and the action thread.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Model/MainThread.h"
#include "Platform/Cancellation.h"
#include "RuntimeKit/Sessions/GameLock.h"
#include "RuntimeKit/Stores/Stores.h"

#include <exception>
#include <memory>

namespace klt {

namespace {

// Where the runtime comes from, taken on the main thread.
struct RuntimeSource {
    // Copied up front so that the action's thread need not reach into the model for them; the
    // model itself is held by a guarded pointer because it may go while the action runs.
    CatalogClient client;
    std::string base;
    QPointer<AppModel> model;
};

// Called from the action's thread, so the phase change is posted to the main thread, where the
// item lives.
void showPhase(const QPointer<GameItem>& item, std::string text) {
    MainThread::post(item, [text = std::move(text)](GameItem& game) { game.setPhase(GamePhase::SettingUp{text}); });
}

// Installs the engines, then the components, that the recipe lacks; the first
// failure ends it. Runs on the action's thread.
void installMissingRuntime(const GameActionServices& services, const RuntimeSource& source, const Recipe& recipe,
                           const LogSink& log, const QPointer<GameItem>& item, std::stop_token stop) {
    const DataRoot dataRoot = DataRoot::standard();
    // Determined once, before anything is installed; both loops below work through this one
    // answer.
    Installer::Missing missing = services.missingRuntime(source.client, recipe, dataRoot);
    for (const EngineEntry& engine : missing.engines) {
        showPhase(item, "Lade Engine " + engine.ref() + " …");
        services.installEngine(engine, source.base, dataRoot, log, stop);
    }
    Installer::Consent consent = [model = source.model, stop](const ComponentEntry& component,
                                                              const std::optional<std::filesystem::path>& licenseFile) {
        bool agreed = AppModel::askConsent(model, component, licenseFile, stop);
        // A stop is no refusal: the install ends as stopped.
        checkCancelled(stop);
        return agreed;
    };
    for (const ComponentEntry& component : missing.components) {
        showPhase(item, "Lade " + component.id + " …");
        services.installComponent(component, source.base, dataRoot, consent, log, stop);
    }
}

}  // namespace

std::string GameItem::storeName() const {
    return Stores::displayName(recipe_.store.kind);
}

void GameItem::setActionServices(GameActionServices services) {
    actionServices_ = std::move(services);
}

// Recipe and options are taken as they are now, so a setting changed later doesn't reach a session
// already made. The log sink may be called from the action's thread, as it posts each line to the
// main thread.
GameSession GameItem::makeSession() {
    return GameSession(recipe_, DataRoot::standard(), options(),
                       [item = QPointer<GameItem>(this)](const std::string& line) {
                           MainThread::post(item, [line](GameItem& game) { game.appendLog(line); });
                       });
}

// The action name is captured as a view, so its characters must outlive the thread. Work runs on
// the new thread and must not touch the item directly; the finished callback runs on the main
// thread and may.
void GameItem::runAction(std::string_view action, std::function<void(std::stop_token)> work,
                         std::function<void(const std::optional<std::string>& error)> finished) {
    // Set before the thread starts, so a forced stop from now on asks this action to stop instead
    // of taking over the busy state.
    actionRunning_ = true;
    // Assigning over a thread that is still joinable requests its stop and waits for it, which is
    // why callers turn away busy phases first.
    task_ =
        std::jthread([item = QPointer<GameItem>(this), work = std::move(work), finished = std::move(finished), action,
                      dataRoot = DataRoot::standard(), id = id_, title = recipe_.title](std::stop_token stop) {
            std::optional<std::string> error;
            try {
                // A lock that cannot be had throws here, so the work never starts and the error
                // reaches the finished callback. The lock ends with this block, before the end is
                // posted.
                const GameLock lock(dataRoot, id, title, action);
                work(stop);
            } catch (const std::exception& failure) {
                error = failure.what();
            }
            MainThread::post(item, [error, finished](GameItem& game) {
                // Cleared before the callback, which drops the busy state: that only tells the
                // model once no action runs.
                game.actionRunning_ = false;
                try {
                    finished(error);
                } catch (const std::exception& failure) {
                    // The callback threw before it could clean up, so the item would otherwise
                    // stay busy.
                    game.endActionWithFailure(failure.what());
                }
            });
        });
}

// Resets what any kind of action may have left behind. The busy state goes last, since clearing it
// can let the model free an item that a reload dropped.
void GameItem::endActionWithFailure(const std::string& message) {
    showFailure(message);
    setLauncher(nullptr);
    setActivityTitle(std::nullopt);
    setBusyFromApp(false);
}

void GameItem::setup(std::optional<ExternalLibrary> target) {
    if (GamePhase::isBusy(phase_))
        return;
    setPhase(GamePhase::SettingUp{"Wird installiert …"});
    logLines_.clear();
    emit logLinesChanged();
    GameSession session = makeSession();
    session.setInstallTarget(std::move(target));
    // Silences the poll, which could otherwise replace the setup phase with its own result.
    setBusyFromApp(true);

    std::optional<RuntimeSource> source;
    // Without a model there is no source, and the action goes straight to the store's setup.
    if (AppModel* owner = model())
        source = RuntimeSource{owner->client(), owner->catalogURL(), QPointer<AppModel>(owner)};
    runAction(
        GameLock::Action::setup,
        [services = actionServices_, session = std::move(session), source, item = QPointer<GameItem>(this),
         recipe = recipe_](std::stop_token stop) mutable {
            if (source)
                installMissingRuntime(services, *source, recipe, session.log(), item, stop);
            services.setupGame(session, stop);
        },
        [this](const std::optional<std::string>& error) {
            if (error) {
                showFailure(*error);
            } else {
                appendLog("Installation abgeschlossen.");
                // Replaces the setup phase with what is found now, so the check below can tell a
                // finished game from one the store has yet to deliver.
                refreshState();
                if (std::holds_alternative<GamePhase::NeedsSetup>(phase_) ||
                    std::holds_alternative<GamePhase::NotInstalled>(phase_))
                    appendLog("Spiel ist noch nicht vollständig installiert – " + storeName() +
                              " lädt es gerade bzw. wartet auf deine Anmeldung.");
            }
            // Reached after success and failure alike, and only after the phase has its final
            // value.
            setBusyFromApp(false);
        });
}

}  // namespace klt
