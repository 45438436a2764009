#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

// moc reads only the Qt headers: it cannot parse the C++20 standard library.
#ifndef Q_MOC_RUN
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>
#include "CatalogKit/CatalogModels.h"
#include "KaltrisApp/Model/BackgroundWork.h"
#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Model/GameLookups.h"
#include "Platform/Volumes.h"
#include "RuntimeKit/Provisioning/CatalogClient.h"
#include "RuntimeKit/Sessions/SystemCheck.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"
#endif

namespace klt {

// The desktop app's single model: the games in catalog order, the catalog
// client and its error line, the memory warnings, the external libraries and
// the licence questions of running installs. Lives on the main thread and
// polls every game every 4 s. Tracked properties notify only when their value
// changes; games and pendingConsent notify on every assignment.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<klt::GameItem*> games READ games NOTIFY gamesChanged)
    Q_PROPERTY(std::optional<std::string> catalogError READ catalogError NOTIFY catalogErrorChanged)
    Q_PROPERTY(bool isUpdatingCatalog READ isUpdatingCatalog NOTIFY isUpdatingCatalogChanged)
    Q_PROPERTY(std::optional<ConsentRequest> pendingConsent READ pendingConsent NOTIFY pendingConsentChanged)
    Q_PROPERTY(std::vector<std::string> memoryWarnings READ memoryWarnings WRITE setMemoryWarnings NOTIFY
                   memoryWarningsChanged)
    Q_PROPERTY(std::vector<klt::ExternalLibrary> libraries READ libraries WRITE setLibraries NOTIFY librariesChanged)

public:
    // One licence question. Requests are told apart by their id alone.
    struct ConsentRequest {
        std::string id;  // a new UUID for each request
        ComponentEntry component;
        std::string licenseText;
        // Wakes the waiting install; the model calls it exactly once.
        std::function<void(bool agreed)> answer;

        bool operator==(const ConsentRequest& other) const { return id == other.id; }
    };

    // What the model asks of the outside world; tests put stand-ins here.
    struct Services {
        CatalogClient::KeySource trustedKeys;
        std::function<SystemCheck::Report()> memoryCheck;
        GameLookups lookups;
        std::chrono::milliseconds pollPeriod{4000};

        // The built-in keys, the machine's memory for a game of 20 GB, the
        // live process table and stores, 4 s.
        static Services standard();
    };

    // Loads libraries and catalog, checks memory, updates a missing, stale or
    // local catalog, and starts the poll.
    explicit AppModel(Services services = Services::standard(), QObject* parent = nullptr);
    // Answers every open licence question with false, so no install waits forever.
    ~AppModel() override;

    // Rebuilds the games from the cached catalog index, keeping the items of
    // games still listed (matched by recipe id).
    void reload();
    // Fetches the catalog from catalogURL on a worker thread, then reloads;
    // does nothing while an update runs.
    void updateCatalog();
    // The user default "catalogURL" when it parses as a URL, else the default
    // base URL; read anew at each call.
    std::string catalogURL() const;

    // Opens the Steam client in the prefix of one chosen Steam game (with the store actions).
    void openSteam();

    // What a library change came to: the library added, or the German
    // message of why the change was refused.
    struct LibraryChange {
        std::optional<ExternalLibrary> library;
        std::optional<std::string> error;
    };
    // Registers the folder as the external library (no internal drives),
    // off the main thread; then as refreshLibraries(), and `done` follows.
    void addLibrary(const std::filesystem::path& folder, std::function<void(const LibraryChange&)> done = {},
                    Volumes volumes = Volumes::system());
    // Unregisters the library off the main thread; then as refreshLibraries().
    void removeLibrary(const std::string& id, std::function<void(const LibraryChange&)> done = {});
    // Reads the libraries and their free space anew and recomputes every
    // game that is not busy from one process scan, as a reload does, so that
    // games on a drive show as available or offline. The disk and the
    // process table are read off the main thread.
    void refreshLibraries();
    // Runs the memory check off the main thread and takes its warnings.
    void refreshMemoryWarnings();
    // Free bytes by location, and the paths of the libraries found plugged in.
    struct Locations {
        std::map<std::string, std::optional<int64_t>> free;
        std::set<std::string> available;
        bool operator==(const Locations&) const = default;
    };
    // The free bytes last measured at the data root or a library's path;
    // nothing before the first measurement or when it failed.
    std::optional<int64_t> freeSpace(const std::filesystem::path& location) const;
    // Whether the library's drive was plugged in at the last measurement;
    // false before the first one.
    bool isAvailable(const ExternalLibrary& library) const;
    // Measures the data root and every library (availability and free bytes)
    // off the main thread.
    void refreshFreeSpace();

    // Queues a licence question (first come, first asked) and calls `answer`
    // on the main thread once the user has answered it. The licence text is
    // the file's when it can be read, else the component's own. Returns the
    // request's id.
    std::string requestConsent(const ComponentEntry& component, const std::optional<std::filesystem::path>& licenseFile,
                               std::function<void(bool agreed)> answer);
    // The same from an installer's worker thread: blocks until the user
    // answers; false when the model is gone or a stop is requested, and then
    // the question is taken back. Never call it on the main thread.
    static bool askConsent(const QPointer<AppModel>& model, const ComponentEntry& component,
                           const std::optional<std::filesystem::path>& licenseFile, const std::stop_token& stop = {});
    // Answers the shown question and shows the next one, if any.
    void answerConsent(bool agreed);
    // The licence file's plain text (RTF and HTML reduced to their text, else
    // UTF-8); nothing when it cannot be read or is empty.
    static std::optional<std::string> readLicense(const std::filesystem::path& file);

    // One poll of every game with a single process scan; pollCycleFinished
    // follows on the main thread. The timer calls it every pollPeriod.
    void pollCycle();

    const QList<GameItem*>& games() const { return games_; }
    const std::optional<std::string>& catalogError() const { return catalogError_; }
    bool isUpdatingCatalog() const { return isUpdatingCatalog_; }
    const std::optional<ConsentRequest>& pendingConsent() const { return pendingConsent_; }
    // Questions waiting behind the shown one.
    std::size_t queuedConsentCount() const { return consentQueue_.size(); }
    const std::vector<std::string>& memoryWarnings() const { return memoryWarnings_; }
    void setMemoryWarnings(std::vector<std::string> warnings);
    const std::vector<ExternalLibrary>& libraries() const { return libraries_; }
    // A changed list has its free space measured anew.
    void setLibraries(std::vector<ExternalLibrary> libraries);
    const CatalogClient& client() const { return client_; }
    const GameLookups& lookups() const { return services_.lookups; }
    // While reload() runs: the one process scan that serves every item it
    // creates or recomputes; null otherwise.
    const ProcessScanner::Snapshot* reloadSnapshot() const { return reloadSnapshot_; }

    // The runner of the model's and its items' background work.
    BackgroundWork& background() { return background_; }
    // Called by an item whose action has ended: one that a reload dropped goes now.
    void itemBecameIdle(GameItem* item);
    // Shows an error that escaped the model's own work in the catalog error line.
    void showFailure(const std::string& message);

signals:
    void gamesChanged();
    void catalogErrorChanged();
    void isUpdatingCatalogChanged();
    void pendingConsentChanged();
    void memoryWarningsChanged();
    void librariesChanged();
    void pollCycleFinished();
    void freeSpaceChanged();

private:
    // reload() without its catch.
    void reloadGames();
    void setGames(QList<GameItem*> games);
    void setCatalogError(std::optional<std::string> error);
    void setUpdatingCatalog(bool updating);
    void setPendingConsent(std::optional<ConsentRequest> request);
    // Takes back a question nobody waits for any more, shown or queued.
    void withdrawConsent(const std::string& id);
    void schedulePoll();
    // Runs the change, then reads libraries, free space and the games' state
    // anew; all off the main thread. The results are applied on it.
    void changeLibraries(std::function<std::optional<ExternalLibrary>()> change,
                         std::function<void(const LibraryChange&)> done);
    void setLocations(Locations measured);
    using RefreshResults = std::vector<std::pair<QPointer<GameItem>, PollObservation>>;
    // Applies the results from `from` on, a slice per turn of the event loop; then `then`.
    static void applyRefreshes(const QPointer<AppModel>& model, std::shared_ptr<const RefreshResults> results,
                               std::size_t from, std::function<void()> then);
    // Takes the list without measuring it; true when it changed.
    bool assignLibraries(std::vector<ExternalLibrary> libraries);

    Services services_;
    QList<GameItem*> games_;
    // Items a reload dropped while their action ran; freed once it has ended.
    QList<GameItem*> retired_;
    std::optional<std::string> catalogError_;
    bool isUpdatingCatalog_ = false;
    std::optional<ConsentRequest> pendingConsent_;
    std::deque<ConsentRequest> consentQueue_;
    std::vector<std::string> memoryWarnings_;
    std::vector<ExternalLibrary> libraries_;
    CatalogClient client_;
    const ProcessScanner::Snapshot* reloadSnapshot_ = nullptr;
    QTimer pollTimer_;
    Locations locations_;
    BackgroundWork background_;  // last: its jobs end before the rest of the model goes
};

}  // namespace klt
