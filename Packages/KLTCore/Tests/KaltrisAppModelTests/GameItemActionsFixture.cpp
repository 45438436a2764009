#include "GameItemActionsFixture.h"

#include "KLTFoundation/JSONCoding.h"
#include "KaltrisApp/Model/GameDefaults.h"
#include "Support/RecipeText.h"

#include <QSettings>
#include <QTest>

namespace klt::test {

// The flag is set under the mutex, so a waiter between its check and its sleep cannot miss the
// notification. It stays set: later waits return at once.
void Gate::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
}

// Returns the flag's value when the wait ends, so a gate that is already open gives true even if a
// stop was requested.
bool Gate::wait(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    return opened_.wait(lock, stop, [this] { return open_; });
}

void Calls::add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Hands out a copy, so the caller can read it without the lock while other threads keep adding.
std::vector<std::string> Calls::all() {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool Calls::contains(const std::string& call) {
    std::lock_guard lock(mutex_);
    return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
}

// Relies on `folder` being declared before `dataRoot`. The variable is set here, before the model
// or an item exists to read it.
GameItemActionsFixture::GameItemActionsFixture() : dataRoot("KLT_DATA_ROOT", (folder / "data").c_str()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((folder / "settings").string()));
    // The model's start-up update finds no catalog there and leaves the list empty.
    GameDefaults::userDefaults()->setValue("catalogURL",
                                           QString::fromStdString("file://" + (folder / "none").string()));
    AppModel::Services modelServices = AppModel::Services::standard();
    modelServices.trustedKeys = [] { return std::vector<TrustedKey>{}; };
    modelServices.memoryCheck = [] { return SystemCheck::Report{}; };
    // An hour is far beyond the 10 s limit of waitFor(), which keeps periodic polling out of the
    // tests.
    modelServices.pollPeriod = std::chrono::hours(1);
    model = std::make_unique<AppModel>(modelServices);

    services.missingRuntime = [](const CatalogClient&, const Recipe&, const DataRoot&) { return Installer::Missing{}; };
    services.installEngine = [calls = calls](const EngineEntry& engine, const std::string&, const DataRoot&,
                                             const LogSink&, std::stop_token) { calls->add("engine " + engine.ref()); };
    services.installComponent = [calls = calls](const ComponentEntry& component, const std::string&, const DataRoot&,
                                                const Installer::Consent&, const LogSink&,
                                                std::stop_token) { calls->add("component " + component.id); };
    services.setupGame = [calls = calls](GameSession&, std::stop_token) { calls->add("setup"); };
    services.memoryCheck = [] { return SystemCheck::Report{.warnings = {"Wenig Speicher frei"}}; };
    // A launch fails the test unless the test has put in its own launcher. ADD_FAILURE does not
    // leave the function, hence the return.
    services.makeLauncher = [](GameSession) -> std::shared_ptr<Launcher> {
        ADD_FAILURE() << "unexpected launch";
        return nullptr;
    };
    services.killAll = [calls = calls](const GameSession&, std::stop_token) { calls->add("killAll"); };
    services.isStoreRunning = [](const GameSession&) { return false; };
    // The flag shows in the record: `plan` for a running store, `prepareLaunch` otherwise.
    services.storePlan = [calls = calls](const GameSession&, bool running, std::stop_token) {
        calls->add(running ? "plan" : "prepareLaunch");
        return LaunchPlan{};
    };
    // Records only the last argument and the log's file name, which keeps the temporary path out
    // of expectations. The command must not be empty.
    services.spawnStore = [calls = calls](const GameSession&, const LaunchPlan&,
                                          const std::vector<std::string>& command, const std::filesystem::path& log) {
        calls->add("spawn " + command.back() + " > " + log.filename().string());
    };
    services.moveGame = [calls = calls](const GameSession&, const std::optional<ExternalLibrary>& to,
                                        const MoveProgressCallback&,
                                        std::stop_token) { calls->add("move " + (to ? to->name : "back")); };
    services.uninstall = [calls = calls](const GameSession&, bool removeContainer, std::stop_token) {
        calls->add(removeContainer ? "uninstall all" : "uninstall files");
    };
}

// The item holds a plain pointer to the model, so it goes first. Both end here while `phases` and
// `services` still exist; left to member destruction, those would go before the item, whose signal
// handler writes to `phases`.
GameItemActionsFixture::~GameItemActionsFixture() {
    item.reset();
    model.reset();
}

Recipe GameItemActionsFixture::recipe(const std::string& kind) {
    return JSONCoding::decode<Recipe>(RecipeText{.id = "sternenfall", .title = "Sternenfall", .kind = kind}.json());
}

// Replaces any earlier item, then clears `phases`, so the list belongs to the new item alone.
// Phases set during construction are not in it, as the connection is made afterwards.
void GameItemActionsFixture::makeItem(const Recipe& recipe) {
    item = std::make_unique<GameItem>(recipe, std::nullopt, model.get());
    item->setActionServices(services);
    phases.clear();
    QObject::connect(item.get(), &GameItem::phaseChanged, [this] {
        const GameItem::Phase& phase = item->phase();
        std::optional<std::string> text = GamePhase::text(phase);
        phases.push_back(GamePhase::name(phase) + (text ? ": " + *text : ""));
    });
}

// A failed ASSERT leaves only this helper; the calling test carries on.
void GameItemActionsFixture::waitUntilIdle() {
    ASSERT_TRUE(waitFor([this] { return !item->busyFromApp(); }));
}

bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

}  // namespace klt::test
