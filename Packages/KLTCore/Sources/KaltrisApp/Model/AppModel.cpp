/*
 * Holds the app's state on the main thread and hands slow work to a background runner. Jobs
 * started here carry copies of what they need plus a guarded pointer to the model, and post their
 * results back to the main thread, where setters store them and send signals. A reload rebuilds
 * the game list from the cached catalog while keeping known items; the poll loop rearms itself
 * through its own finished signal. Licence questions are shown one at a time, the others waiting
 * in a queue. A library change runs first, then libraries, drives and games are read anew.
 */
#include "KaltrisApp/Model/AppModel.h"

#include "CatalogKit/TrustedKeys.h"
#include "KaltrisApp/Model/CatalogUpdateRule.h"
#include "KaltrisApp/Model/GameDefaults.h"
#include "KaltrisApp/Model/LicenseText.h"
#include "KaltrisApp/Model/MainThread.h"
#include "KaltrisApp/Model/PollDecision.h"
#include "Platform/UUID.h"
#include "RuntimeKit/Stores/GameLibraries.h"

#include <QThread>

#include <exception>
#include <future>

namespace klt {

namespace {

// One game's part of a poll cycle.
struct PollTask {
    // Becomes null when the item is deleted while the worker is still looking, and its result is
    // then skipped.
    QPointer<GameItem> item;
    // Taken from the item on the main thread, so that the worker need not touch the item.
    PollInput input;
};

}  // namespace

AppModel::Services AppModel::Services::standard() {
    return {[] { return TrustedKeys::all(); }, [] { return SystemCheck::run(20); }, GameLookups::standard(),
            std::chrono::milliseconds(4000)};
}

// Members are set up in the order of their declaration: services_ must stay declared before
// client_, which takes its keys from it.
AppModel::AppModel(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      libraries_(GameLibraries::load(DataRoot::standard())),
      client_(DataRoot::standard(), services_.trustedKeys) {
    reload();
    memoryWarnings_ = services_.memoryCheck().warnings;
    refreshFreeSpace();
    // Comes after reload(), because the rule asks whether the cache gave any games.
    if (CatalogUpdateRule::shouldUpdateAtStart(!games_.isEmpty(), client_.state(), Date::now()))
        updateCatalog();
    // Each turn is started by the end of the one before, so a slow poll delays the next instead of
    // overlapping it.
    pollTimer_.setSingleShot(true);
    pollTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pollTimer_, &QTimer::timeout, this, &AppModel::pollCycle);
    connect(this, &AppModel::pollCycleFinished, this, &AppModel::schedulePoll);
    schedulePoll();
}

// The answers go out before any member is destroyed. background_ is the first to go, and a job
// blocked in askConsent can only end once its question is answered or a stop is requested.
AppModel::~AppModel() {
    if (pendingConsent_)
        pendingConsent_->answer(false);
    for (ConsentRequest& request : consentQueue_)
        request.answer(false);
}

void AppModel::reload() {
    // Called from the menu and from queued completions: what it throws ends here.
    try {
        reloadGames();
    } catch (const std::exception& failure) {
        showFailure(failure.what());
    }
}

// Builds the new list aside and swaps it in at the end, so a throw on the way leaves games_ as it
// was. Without a cached index the list is emptied and the error line says so.
void AppModel::reloadGames() {
    std::optional<CatalogIndex> index = client_.cachedIndex();
    if (!index) {
        setGames({});
        setCatalogError("Noch kein Katalog geladen.");
        return;
    }
    // Without the shared scan every item would scan the processes on its own,
    // on the main thread: seconds for a few hundred games.
    const ProcessScanner::Snapshot snapshot = services_.lookups.scanProcesses();
    // Points at a local, which items reach through reloadSnapshot() during this call.
    reloadSnapshot_ = &snapshot;
    // Clears the pointer on every way out, a throw included. Being declared after the snapshot, it
    // is destroyed before it, so the pointer never outlives what it points to.
    struct EndOfReload {
        const ProcessScanner::Snapshot*& slot;
        ~EndOfReload() { slot = nullptr; }
    } endOfReload{reloadSnapshot_};
    QList<GameItem*> listed;
    for (const GameEntry& entry : index->games) {
        // A game whose recipe is not available is left out, and setGames() then drops the item it
        // may have had.
        std::optional<Recipe> recipe = client_.recipe(entry);
        if (!recipe)
            continue;
        // Reads the recipe's id, so both searches must run before a branch below moves the recipe
        // away.
        auto sameGame = [&](const GameItem* item) { return item->id() == recipe->id; };
        auto kept = std::find_if(games_.begin(), games_.end(), sameGame);
        // A game listed again while its dropped item's action runs gets that item back.
        auto retired = std::find_if(retired_.begin(), retired_.end(), sameGame);
        if (kept != games_.end()) {
            (*kept)->update(std::move(*recipe), entry);
            listed.append(*kept);
        } else if (retired != retired_.end()) {
            // Taken out of retired_ first: otherwise itemBecameIdle() would delete an item that is
            // listed again.
            GameItem* item = *retired;
            retired_.erase(retired);
            item->update(std::move(*recipe), entry);
            listed.append(item);
        } else {
            listed.append(new GameItem(std::move(*recipe), entry, this, this));
        }
    }
    setGames(std::move(listed));
    setCatalogError(std::nullopt);
}

void AppModel::updateCatalog() {
    if (isUpdatingCatalog_)
        return;
    // Set on the main thread before the job starts, so a second call returns at once; the posted
    // completion clears it after success and failure alike.
    setUpdatingCatalog(true);
    const std::string url = catalogURL();
    background_.start([self = QPointer<AppModel>(this), client = client_, url](std::stop_token stop) {
        std::optional<std::string> failure;
        try {
            client.update(
                url, [](const std::string&) {}, stop);
        } catch (const std::exception& error) {
            failure = CatalogUpdateRule::failureText(url, error.what());
        }
        // A failure leaves the present games in place and changes only the error line. After a
        // success reload() clears that line, and the flag falls only when the new list stands.
        MainThread::post(self, [failure](AppModel& model) {
            if (failure)
                model.setCatalogError(failure);
            else
                model.reload();
            model.setUpdatingCatalog(false);
        });
    });
}

std::string AppModel::catalogURL() const {
    QVariant stored = GameDefaults::userDefaults()->value("catalogURL");
    std::optional<std::string> text;
    // With nothing usable stored, text stays empty and the rule picks the address.
    if (stored.isValid() && stored.canConvert<QString>())
        text = stored.toString().toStdString();
    return CatalogUpdateRule::catalogURL(text);
}

std::string AppModel::requestConsent(const ComponentEntry& component,
                                     const std::optional<std::filesystem::path>& licenseFile,
                                     std::function<void(bool)> answer) {
    std::optional<std::string> text = licenseFile ? readLicense(*licenseFile) : std::nullopt;
    ConsentRequest request{UUID::make(), component, text.value_or(component.license), std::move(answer)};
    // Copied before the request is moved away below.
    std::string id = request.id;
    // A question that arrives while another is shown waits its turn; replacing
    // the shown one would leave its install waiting forever.
    if (pendingConsent_)
        consentQueue_.push_back(std::move(request));
    else
        setPendingConsent(std::move(request));
    return id;
}

bool AppModel::askConsent(const QPointer<AppModel>& model, const ComponentEntry& component,
                          const std::optional<std::filesystem::path>& licenseFile, const std::stop_token& stop) {
    // On the main thread the wait below would block the very event loop that has to deliver the
    // question.
    Q_ASSERT(QThread::currentThread() != QCoreApplication::instance()->thread());
    if (model.isNull())
        return false;
    // Shared by the waiting worker and the answer callback: after a stop the worker leaves early,
    // and the late answer still needs a live promise to set.
    auto agreed = std::make_shared<std::promise<bool>>();
    std::future<bool> result = agreed->get_future();
    auto id = std::make_shared<std::string>();  // touched on the main thread only
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, component, licenseFile, agreed, id] {
            if (!model) {
                agreed->set_value(false);
                return;
            }
            try {
                *id =
                    model->requestConsent(component, licenseFile, [agreed](bool answer) { agreed->set_value(answer); });
            } catch (const std::exception&) {
                agreed->set_value(false);  // nobody could be asked
            }
        },
        Qt::QueuedConnection);
    // A future cannot be woken by a stop token, so the wait wakes every 50 ms to look; a stop is
    // noticed after about that time.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (stop.stop_requested()) {
            // Queued after the question itself, so its id is known by then.
            MainThread::post(model, [id](AppModel& owner) { owner.withdrawConsent(*id); });
            return false;
        }
    return result.get();
}

// Puts the next question in place before calling the answer, so the callback finds the model
// already settled. With A shown and B and C queued, B is shown, C stays queued, and only then A
// gets its answer. Without a shown question nobody is called.
void AppModel::answerConsent(bool agreed) {
    // Moving from an optional does not empty it; setPendingConsent() below overwrites what is
    // left, with nothing when the queue is empty.
    std::optional<ConsentRequest> answered = std::move(pendingConsent_);
    std::optional<ConsentRequest> next;
    if (!consentQueue_.empty()) {
        next = std::move(consentQueue_.front());
        consentQueue_.pop_front();
    }
    setPendingConsent(std::move(next));
    if (answered)
        answered->answer(agreed);
}

// A shown question goes through answerConsent(), so the next one moves up. A queued one is
// answered with false and removed without a signal, as the shown one stays the same. An id that is
// no longer known was answered already and is ignored.
void AppModel::withdrawConsent(const std::string& id) {
    if (pendingConsent_ && pendingConsent_->id == id) {
        answerConsent(false);
        return;
    }
    auto queued = std::find_if(consentQueue_.begin(), consentQueue_.end(),
                               [&](const ConsentRequest& request) { return request.id == id; });
    if (queued == consentQueue_.end())
        return;
    queued->answer(false);
    consentQueue_.erase(queued);
}

std::optional<std::string> AppModel::readLicense(const std::filesystem::path& file) {
    return LicenseText::read(file);
}

// Collects the inputs on the main thread, observes on a worker and applies the results back on the
// main thread. Every path has to end in pollCycleFinished, which alone starts the timer again;
// without it polling would stop for good.
void AppModel::pollCycle() {
    std::vector<PollTask> tasks;
    try {
        for (GameItem* item : games_)
            if (std::optional<PollInput> input = item->pollInput())
                tasks.push_back({item, std::move(*input)});
    } catch (const std::exception& failure) {
        // The poll goes on at its next turn.
        showFailure(failure.what());
        emit pollCycleFinished();
        return;
    }
    background_.start(
        [self = QPointer<AppModel>(this), tasks = std::move(tasks), look = services_.lookups](std::stop_token) {
            std::vector<std::pair<QPointer<GameItem>, PollObservation>> results;
            try {
                const ProcessScanner::Snapshot snapshot = look.scanProcesses();
                results.reserve(tasks.size());
                for (const PollTask& task : tasks)
                    results.emplace_back(task.item, PollDecision::observe(task.input, snapshot, look));
            } catch (const std::exception&) {
                // Partial results are dropped too, but the empty list is still posted so that the
                // cycle finishes.
                results.clear();  // nothing seen, nothing changed
            }
            MainThread::post(self, [results = std::move(results)](AppModel& model) {
                for (const auto& [item, observation] : results) {
                    if (!item)
                        continue;
                    // Caught for each item, so one failure neither keeps the others from their
                    // results nor holds back the finished signal.
                    try {
                        item->applyPoll(observation);
                    } catch (const std::exception& failure) {
                        item->showFailure(failure.what());
                    }
                }
                emit model.pollCycleFinished();
            });
        });
}

void AppModel::addLibrary(const std::filesystem::path& folder, std::function<void(const LibraryChange&)> done,
                          Volumes volumes) {
    changeLibraries(
        [folder, volumes = std::move(volumes)] {
            return std::optional(GameLibraries::add(folder, DataRoot::standard(), false, volumes));
        },
        std::move(done));
}

void AppModel::removeLibrary(const std::string& id, std::function<void(const LibraryChange&)> done) {
    changeLibraries(
        [id]() -> std::optional<ExternalLibrary> {
            // Success leaves the outcome's library empty; only its error tells a refusal apart.
            GameLibraries::remove(id, DataRoot::standard());
            return std::nullopt;
        },
        std::move(done));
}

void AppModel::refreshLibraries() {
    // Both functions are empty and get skipped, which leaves just the reading and the refresh.
    changeLibraries({}, {});
}

namespace {

// Which libraries are plugged in (reading a drive's identity), and the free
// bytes of the data root and of every available library.
AppModel::Locations measureLocations(const std::vector<ExternalLibrary>& libraries) {
    AppModel::Locations measured;
    measured.free[DataRoot::standard().url().string()] = GameLibraries::freeBytes(DataRoot::standard().url());
    for (const ExternalLibrary& library : libraries) {
        bool available = library.isAvailable();
        if (available)
            measured.available.insert(library.path);
        // An unplugged library still gets an entry, one without a number.
        measured.free[library.path] = available ? GameLibraries::freeBytes(library.path) : std::nullopt;
    }
    return measured;
}

}  // namespace

// Carries a change through in a fixed order: change on the worker, read everything back, apply on
// the main thread, then call done. A refused change does not end it; the reading and refreshing
// still follow.
void AppModel::changeLibraries(std::function<std::optional<ExternalLibrary>()> change,
                               std::function<void(const LibraryChange&)> done) {
    std::vector<PollTask> tasks;
    for (GameItem* item : games_)
        if (!GamePhase::isBusy(item->phase()))
            if (std::optional<PollInput> input = item->pollInput())
                tasks.push_back({item, std::move(*input)});
    background_.start([self = QPointer<AppModel>(this), change = std::move(change), done = std::move(done),
                       tasks = std::move(tasks), look = services_.lookups](std::stop_token) {
        LibraryChange outcome;
        // Stays empty when loading fails; the model then keeps its list and its measurements.
        std::optional<std::vector<ExternalLibrary>> libraries;
        Locations measured;
        RefreshResults results;
        try {
            if (change)
                outcome.library = change();
        } catch (const std::exception& refusal) {
            outcome.error = refusal.what();
        }
        // After the change: the stores read the libraries from disk.
        try {
            libraries = GameLibraries::load(DataRoot::standard());
            measured = measureLocations(*libraries);
            const ProcessScanner::Snapshot snapshot = look.scanProcesses();
            for (const PollTask& task : tasks)
                results.emplace_back(task.item, PollDecision::observeFully(task.input, snapshot, look));
        } catch (const std::exception& failure) {
            // The refusal of the change outranks a later reading error: if both happen, done sees
            // the refusal.
            if (!outcome.error)
                outcome.error = failure.what();
        }
        MainThread::post(self, [outcome, libraries, measured, results = std::move(results), done](AppModel& model) {
            if (libraries) {
                // Measurements go in before the list, so listeners to librariesChanged already
                // find the new drive's state. assignLibraries() is used because setLibraries()
                // would measure a second time.
                model.setLocations(measured);
                model.assignLibraries(*libraries);
            }
            applyRefreshes(QPointer<AppModel>(&model), std::make_shared<const RefreshResults>(std::move(results)), 0,
                           [outcome, done] {
                               if (done)
                                   done(outcome);
                           });
        });
    });
}

// Applies one slice and posts itself for the rest. With 45 results the calls cover 0 to 20, 20 to
// 40 and 40 to 45, and the last one runs `then`; an empty list runs it at once. The results are
// shared by pointer, so a slice does not copy them.
void AppModel::applyRefreshes(const QPointer<AppModel>& model, std::shared_ptr<const RefreshResults> results,
                              std::size_t from, std::function<void()> then) {
    // A few games per turn of the event loop, so that the screens stay live.
    constexpr std::size_t slice = 20;
    const std::size_t to = std::min(results->size(), from + slice);
    for (std::size_t index = from; index < to; ++index) {
        const auto& [item, observation] = (*results)[index];
        if (!item)
            continue;
        try {
            item->applyRefresh(observation);
        } catch (const std::exception& failure) {
            item->showFailure(failure.what());
        }
    }
    if (to == results->size()) {
        then();
        return;
    }
    MainThread::post(model, [results = std::move(results), to, then = std::move(then)](AppModel& owner) mutable {
        applyRefreshes(QPointer<AppModel>(&owner), std::move(results), to, std::move(then));
    });
}

void AppModel::refreshMemoryWarnings() {
    // The check is copied out of services_, so the worker does not read the model.
    background_.start([self = QPointer<AppModel>(this), check = services_.memoryCheck](std::stop_token) {
        std::vector<std::string> warnings = check().warnings;
        MainThread::post(self, [warnings](AppModel& model) { model.setMemoryWarnings(warnings); });
    });
}

// Answers from the last measurement without touching the disk, so a slow drive cannot hold up the
// main thread.
std::optional<int64_t> AppModel::freeSpace(const std::filesystem::path& location) const {
    auto found = locations_.free.find(location.string());
    return found != locations_.free.end() ? found->second : std::nullopt;
}

bool AppModel::isAvailable(const ExternalLibrary& library) const {
    return locations_.available.contains(library.path);
}

void AppModel::refreshFreeSpace() {
    background_.start([self = QPointer<AppModel>(this), libraries = libraries_](std::stop_token) {
        Locations measured = measureLocations(libraries);
        MainThread::post(self, [measured](AppModel& model) { model.setLocations(measured); });
    });
}

void AppModel::setLocations(Locations measured) {
    if (locations_ == measured)
        return;
    locations_ = std::move(measured);
    // Stands for a change in availability as well, since both are compared and stored together.
    emit freeSpaceChanged();
}

void AppModel::itemBecameIdle(GameItem* item) {
    // Only a retired item is deleted; one still listed stays. deleteLater() matters because the
    // item itself makes this call and must survive until it returns.
    if (retired_.removeOne(item))
        item->deleteLater();
}

void AppModel::showFailure(const std::string& message) {
    // The message shares the catalog's line, so the next successful reload clears it.
    setCatalogError(message);
}

void AppModel::schedulePoll() {
    // Starting a running timer restarts it, so a poll called from elsewhere pushes the next turn
    // back instead of adding a second one.
    pollTimer_.start(services_.pollPeriod);
}

void AppModel::setGames(QList<GameItem*> games) {
    // The new list is in place before the signal, and the old items are still alive while
    // listeners react to it.
    QList<GameItem*> old = std::exchange(games_, std::move(games));
    emit gamesChanged();
    // An item whose action still runs stays until it has ended, so that the
    // action can finish on it; the others go.
    for (GameItem* item : old) {
        if (games_.contains(item))
            continue;
        if (item->busyFromApp())
            retired_.append(item);
        else
            item->deleteLater();
    }
}

void AppModel::setCatalogError(std::optional<std::string> error) {
    if (catalogError_ == error)
        return;
    catalogError_ = std::move(error);
    emit catalogErrorChanged();
}

void AppModel::setUpdatingCatalog(bool updating) {
    if (isUpdatingCatalog_ == updating)
        return;
    isUpdatingCatalog_ = updating;
    emit isUpdatingCatalogChanged();
}

void AppModel::setPendingConsent(std::optional<ConsentRequest> request) {
    pendingConsent_ = std::move(request);
    emit pendingConsentChanged();
}

void AppModel::setMemoryWarnings(std::vector<std::string> warnings) {
    if (memoryWarnings_ == warnings)
        return;
    memoryWarnings_ = std::move(warnings);
    emit memoryWarningsChanged();
}

// For callers that bring a list without measurements; the same list again triggers none.
void AppModel::setLibraries(std::vector<ExternalLibrary> libraries) {
    if (assignLibraries(std::move(libraries)))
        refreshFreeSpace();
}

bool AppModel::assignLibraries(std::vector<ExternalLibrary> libraries) {
    if (libraries_ == libraries)
        return false;
    libraries_ = std::move(libraries);
    emit librariesChanged();
    return true;
}

}  // namespace klt
