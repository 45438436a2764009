/*
 * Drives the app model through its public calls and checks the game list, phases, licence
 * questions and libraries that result. Each test prepares the cached or published catalog and the
 * store states first, since constructing the model already reads them and may start an update.
 * Work on other threads reports back through the main thread's event loop, so tests must run that
 * loop by a signal spy or waitUntil before they look at results. Scan counts and the scan gate
 * come from the fixture and show how often, and when, processes are looked up.
 */
#include "KaltrisApp/Model/AppModel.h"

#include "KLTFoundation/Hashing.h"
#include "KaltrisAppModelTests/AppModelFixture.h"
#include "Support/Shell.h"

#include <gmock/gmock.h>
#include <QCoreApplication>

#include <future>
#include <thread>

namespace klt {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Adds a catalog source to the fixture's ready-made cache: publishFolder writes what an update
// downloads, while cacheCatalog writes what an earlier update would have left behind.
class AppModelTest : public test::AppModelFixture {
protected:
    // A catalog folder with the games' packages, as a publisher writes it.
    void publishFolder(const fs::path& site, const std::vector<test::RecipeText>& games) {
        CatalogIndex index{
            .sequence = 2, .issuedAt = Date::now() - Date::Span(60), .expiresAt = Date::now() + Date::Span(86400)};
        for (const test::RecipeText& game : games) {
            const fs::path source = temp / "packages" / game.id;
            test::writeFile(source / "recipe.json", game.json());
            const fs::path archive = site / "packages" / (game.id + ".tar");
            fs::create_directories(archive.parent_path());
            // With -C the archive holds recipe.json at its top, without the path of the source
            // folder.
            test::shell("bsdtar -c -f " + test::quoted(archive) + " -C " + test::quoted(source) + " recipe.json");
            GameEntry game_ = entry(game);
            // Replaces the placeholder package from entry() with the real hash and size, which can
            // be taken only once the archive is complete.
            game_.package = {"packages/" + game.id + ".tar", Hashing::sha256(archive), int64_t(fs::file_size(archive))};
            index.games.push_back(game_);
        }
        // The signature covers these exact bytes, so the index is encoded once and the same string
        // is both written and signed.
        const std::string bytes = SignedIndex::encode(index);
        test::writeFile(site / "index.json", bytes);
        test::writeFile(site / "index.json.sig", SignedIndex::sign(bytes, key, "test-key"));
    }

    // Keeps the order of the model's list, so the tests check the order as well as the members.
    static std::vector<std::string> ids(const AppModel& model) {
        std::vector<std::string> result;
        for (const GameItem* item : model.games())
            result.push_back(item->id());
        return result;
    }

    // The licence text names the component, so a test can tell this fallback from the text of a
    // licence file.
    static ComponentEntry component(const std::string& id) {
        ComponentEntry entry;
        entry.id = id;
        entry.version = "1";
        entry.license = "Lizenz von " + id;
        return entry;
    }
};

TEST_F(AppModelTest, StartsWithoutCatalogAndLoadsItAtOnce) {
    publishFolder(temp / "site", {{.id = "alpha"}, {.id = "beta"}});
    // Replaces the missing folder set by the fixture, and must come before the model is made
    // because the update starts with it.
    setCatalogURL(Url::fromPath(temp / "site", true));

    auto model = makeModel();
    // The update has started but its result needs the event loop, so the list is still empty here.
    EXPECT_TRUE(model->games().isEmpty());
    EXPECT_EQ(model->catalogError(), "Noch kein Katalog geladen.");
    EXPECT_TRUE(model->isUpdatingCatalog());
    EXPECT_THAT(model->memoryWarnings(), ElementsAre("⚠︎ Wenig Speicher"));

    // Created after the start of the update was announced, so the first signal it sees is the end
    // of that update.
    QSignalSpy updating(model.get(), &AppModel::isUpdatingCatalogChanged);
    model->updateCatalog();  // one update at a time
    EXPECT_EQ(updating.count(), 0);
    ASSERT_TRUE(updating.wait(10000));
    EXPECT_FALSE(model->isUpdatingCatalog());
    EXPECT_THAT(ids(*model), ElementsAre("alpha", "beta"));
    EXPECT_EQ(model->catalogError(), std::nullopt);
    EXPECT_EQ(model->games()[0]->model(), model.get());
}

// The configured address is still the fixture's missing folder, so the update fails. The message
// must name that folder and not old-site, where the cached catalog came from.
TEST_F(AppModelTest, AFailedUpdateKeepsTheGamesAndNamesTheFolder) {
    cacheCatalog({{.id = "alpha"}});
    // A catalog last read from a folder is read again at every start.
    client().save({1, Date::now(), Url::fromPath(temp / "old-site", true)});

    auto model = makeModel();
    ASSERT_TRUE(model->isUpdatingCatalog());
    QSignalSpy updating(model.get(), &AppModel::isUpdatingCatalogChanged);
    ASSERT_TRUE(updating.wait(10000));
    EXPECT_THAT(model->catalogError(), testing::Optional(StartsWith("Katalog konnte nicht geladen werden (" +
                                                                    (temp / "no-catalog/").string() + "): ")));
    EXPECT_THAT(ids(*model), ElementsAre("alpha"));
}

// The cache was updated 60 seconds ago from a web address, and the long poll period keeps timers
// out of the test. Any update running here would have been started by the constructor.
TEST_F(AppModelTest, AFreshCatalogFromAServerIsNotFetchedAtStart) {
    cacheCatalog({{.id = "alpha"}});
    auto model = makeModel();
    EXPECT_FALSE(model->isUpdatingCatalog());
    EXPECT_EQ(model->catalogError(), std::nullopt);
}

TEST_F(AppModelTest, ReloadKeepsTheItemsOfGamesStillListed) {
    cacheCatalog({{.id = "alpha"}, {.id = "beta"}, {.id = "gamma"}});
    auto model = makeModel();
    ASSERT_THAT(ids(*model), ElementsAre("alpha", "beta", "gamma"));
    // These pointers turn null when an item is destroyed, which shows deletion without touching
    // freed memory.
    QPointer<GameItem> alpha = model->games()[0], beta = model->games()[1], gamma = model->games()[2];
    alpha->setPhase(GamePhase::Launching{"Spiel startet …"});
    alpha->setBusyFromApp(true);
    gamma->appendLog("Installation abgeschlossen.");
    // The store now reports gamma as installed, so an idle gamma must become Ready on reload.
    setState("gamma", {true});
    // The index still lists beta, but a game whose recipe cannot be read is left out of the list.
    fs::remove(client().gameDir(entry({.id = "beta"})) / "recipe.json");

    QSignalSpy games(model.get(), &AppModel::gamesChanged);
    QSignalSpy recipe(gamma.data(), &GameItem::recipeChanged);
    // Making the model has scanned already, so the count starts anew.
    scans = 0;
    model->reload();
    // No event loop runs in between: reload has scanned and rebuilt the list by the time it
    // returns.
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(games.count(), 1);
    ASSERT_THAT(ids(*model), ElementsAre("alpha", "gamma"));
    EXPECT_EQ(model->games()[0], alpha.data());
    EXPECT_EQ(model->games()[1], gamma.data());
    EXPECT_EQ(recipe.count(), 1);
    // A busy item keeps its phase; the others are recomputed and keep their log.
    EXPECT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Launching{"Spiel startet …"}));
    EXPECT_EQ(gamma->phase(), GameItem::Phase(GamePhase::Ready{}));
    EXPECT_THAT(gamma->logLines(), ElementsAre("Installation abgeschlossen."));
    // Dropped items are deleted by a deferred event, which is not handled until the test sends it
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(beta.isNull());

    // Without its signature the cached index does not count as a catalog, so even games with
    // intact recipes leave the list.
    fs::remove(root.catalogCache() / "index.json.sig");
    model->reload();
    EXPECT_TRUE(model->games().isEmpty());
    EXPECT_EQ(model->catalogError(), "Noch kein Katalog geladen.");
    // The busy item outlives the list until the model goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alpha.isNull());
    EXPECT_TRUE(gamma.isNull());
}

TEST_F(AppModelTest, NotifiesOnlyChangedValues) {
    cacheCatalog({});
    auto model = makeModel();
    QSignalSpy warnings(model.get(), &AppModel::memoryWarningsChanged);
    QSignalSpy libraries(model.get(), &AppModel::librariesChanged);
    QSignalSpy consent(model.get(), &AppModel::pendingConsentChanged);
    // The same text that the system check gave at start, so nothing changes and no signal may
    // come.
    model->setMemoryWarnings({"⚠︎ Wenig Speicher"});
    model->setLibraries({});
    EXPECT_EQ(warnings.count(), 0);
    EXPECT_EQ(libraries.count(), 0);
    model->setMemoryWarnings({});
    model->setLibraries({ExternalLibrary{"ext-1", "T7", "/media/T7/Kaltris", std::nullopt, "d"}});
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(libraries.count(), 1);
    // Without a question an answer only clears the field, and says so.
    model->answerConsent(true);
    EXPECT_EQ(consent.count(), 1);
    EXPECT_EQ(model->pendingConsent(), std::nullopt);
}

TEST_F(AppModelTest, ASecondLicenceQuestionWaitsForTheFirstAnswer) {
    cacheCatalog({});
    auto model = makeModel();
    std::vector<std::pair<std::string, bool>> answers;
    auto recorder = [&](const std::string& id) {
        return [&answers, id](bool agreed) { answers.emplace_back(id, agreed); };
    };
    // With no licence file given, the question shows the text from the component's own entry.
    model->requestConsent(component("dxvk"), std::nullopt, recorder("dxvk"));
    ASSERT_TRUE(model->pendingConsent());
    // Copied, because the next answer replaces the pending question.
    const std::string first = model->pendingConsent()->id;
    model->requestConsent(component("fonts"), std::nullopt, recorder("fonts"));
    EXPECT_EQ(model->pendingConsent()->component.id, "dxvk");
    EXPECT_EQ(model->pendingConsent()->id, first);
    EXPECT_EQ(model->queuedConsentCount(), 1u);

    // Answering calls the first recorder and brings up the queued question within this call,
    // without an event loop. The answer goes to dxvk alone; fonts keeps waiting.
    model->answerConsent(true);
    EXPECT_THAT(answers, ElementsAre(std::pair<std::string, bool>("dxvk", true)));
    ASSERT_TRUE(model->pendingConsent());
    EXPECT_EQ(model->pendingConsent()->component.id, "fonts");
    EXPECT_EQ(model->pendingConsent()->licenseText, "Lizenz von fonts");
    // Each question has an id of its own, so two questions in a row can be told apart.
    EXPECT_NE(model->pendingConsent()->id, first);

    model->answerConsent(false);
    EXPECT_THAT(answers,
                ElementsAre(std::pair<std::string, bool>("dxvk", true), std::pair<std::string, bool>("fonts", false)));
    EXPECT_EQ(model->pendingConsent(), std::nullopt);
}

TEST_F(AppModelTest, InstallsWaitingForConsentEachGetTheirOwnAnswer) {
    cacheCatalog({});
    auto model = makeModel();
    const fs::path licence = test::writeFile(temp / "LICENSE.txt", "MIT License\n");
    QPointer<AppModel> guard(model.get());
    // askConsent blocks its caller until the answer comes. It has to run on another thread, since
    // this one must run the event loop and give the answer.
    auto first =
        std::async(std::launch::async, [&] { return AppModel::askConsent(guard, component("dxvk"), licence); });
    QSignalSpy consent(model.get(), &AppModel::pendingConsentChanged);
    ASSERT_TRUE(consent.wait(5000));
    EXPECT_EQ(model->pendingConsent()->licenseText, "MIT License\n");
    // The licence file does not exist, so the question falls back to the text in the component's
    // entry.
    auto second = std::async(std::launch::async,
                             [&] { return AppModel::askConsent(guard, component("fonts"), temp / "missing.rtf"); });
    // The second question must be in the queue before the first is answered. Otherwise the check
    // of what is shown next could find nothing.
    ASSERT_TRUE(waitUntil([&] { return model->queuedConsentCount() == 1; }));

    // Opposite answers show that each waiting thread gets its own: false for dxvk, then true for
    // fonts.
    model->answerConsent(false);
    EXPECT_FALSE(first.get());
    EXPECT_EQ(model->pendingConsent()->licenseText, "Lizenz von fonts");
    model->answerConsent(true);
    EXPECT_TRUE(second.get());

    // A stopped install stops waiting, and its question goes, shown or queued.
    std::stop_source stop, stopQueued;
    auto stopped = std::async(std::launch::async, [&] {
        return AppModel::askConsent(guard, component("z"), std::nullopt, stop.get_token());
    });
    // The first of the two must be on screen before the second is asked, so that one stop hits a
    // queued question and the other a shown one.
    ASSERT_TRUE(consent.wait(5000));
    auto queued = std::async(std::launch::async, [&] {
        return AppModel::askConsent(guard, component("q"), std::nullopt, stopQueued.get_token());
    });
    ASSERT_TRUE(waitUntil([&] { return model->queuedConsentCount() == 1; }));
    stopQueued.request_stop();
    // The wait ends although the event loop is not running here, so the stop itself wakes the
    // thread. Its question leaves the queue only once the loop runs, hence the waitUntil after it.
    EXPECT_FALSE(queued.get());
    EXPECT_TRUE(waitUntil([&] { return model->queuedConsentCount() == 0; }));
    EXPECT_EQ(model->pendingConsent()->component.id, "z");
    stop.request_stop();
    EXPECT_FALSE(stopped.get());
    ASSERT_TRUE(waitUntil([&] { return !model->pendingConsent(); }));

    // A question left open when the model goes is refused, not left waiting.
    auto third =
        std::async(std::launch::async, [&] { return AppModel::askConsent(guard, component("x"), std::nullopt); });
    ASSERT_TRUE(consent.wait(5000));
    // Destroying the model must release the waiting thread, or get() below would hang, as nobody
    // is left to answer.
    model.reset();
    EXPECT_FALSE(third.get());
    // The guard is null by now, so the question is refused without waiting for a model.
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     return AppModel::askConsent(guard, component("y"), std::nullopt);
                 }).get());
}

TEST_F(AppModelTest, OnePollCycleScansOnceForEveryGame) {
    // States are set before the model is made, because it works out the first phases in its
    // constructor.
    setState("alpha", {true});
    setState("beta", {false, 0.4});
    setState("gamma", {true});
    cacheCatalog(
        {{.id = "alpha", .gameProcess = "alpha.exe"}, {.id = "beta"}, {.id = "gamma", .gameProcess = "gamma.exe"}});
    auto model = makeModel();
    EXPECT_EQ(scans, 1);  // one scan for the three new items
    GameItem* alpha = model->games()[0];
    GameItem* beta = model->games()[1];
    GameItem* gamma = model->games()[2];
    ASSERT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Ready{}));
    ASSERT_EQ(beta->phase(), GameItem::Phase(GamePhase::NotInstalled{}));
    ASSERT_EQ(beta->downloadProgress(), 0.4);

    setRunning("alpha", "alpha.exe", true);
    // gamma's process runs too, so its phase staying Ready below comes from being busy and not
    // from a missing process.
    setRunning("gamma", "gamma.exe", true);
    setState("beta", {false, 0.5});
    gamma->setBusyFromApp(true);  // an action owns gamma
    QSignalSpy betaPhase(beta, &GameItem::phaseChanged);
    QSignalSpy betaProgress(beta, &GameItem::downloadProgressChanged);
    scans = 0;
    pollOnce(*model);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Running{}));
    // beta is still not installed and moves only from 0.4 to 0.5, so progress is announced but the
    // phase is not.
    EXPECT_EQ(betaPhase.count(), 0);
    EXPECT_EQ(betaProgress.count(), 1);
    EXPECT_EQ(beta->downloadProgress(), 0.5);
    EXPECT_EQ(gamma->phase(), GameItem::Phase(GamePhase::Ready{}));

    // The game ends outside the app: the next cycle sees it.
    setRunning("alpha", "alpha.exe", false);
    // Only the process is gone, the store still reports the game as installed, so it returns to
    // Ready and not to NotInstalled.
    pollOnce(*model);
    EXPECT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Ready{}));
}

TEST_F(AppModelTest, PollsByItselfOneCycleAfterAnother) {
    setState("alpha", {true});
    cacheCatalog({{.id = "alpha", .gameProcess = "alpha.exe"}});
    AppModel::Services quick = services();
    // The fixture's period of one hour keeps the timer out of the other tests; here it has to
    // fire.
    quick.pollPeriod = std::chrono::milliseconds(20);
    AppModel model(quick);
    GameItem* alpha = model.games()[0];
    QSignalSpy cycles(&model, &AppModel::pollCycleFinished);
    setRunning("alpha", "alpha.exe", true);
    ASSERT_TRUE(waitUntil([&] { return alpha->phase() == GameItem::Phase(GamePhase::Running{}); }));
    setRunning("alpha", "alpha.exe", false);
    // At least three finished cycles show that the timer goes on after a cycle and does not fire
    // just once.
    ASSERT_TRUE(
        waitUntil([&] { return alpha->phase() == GameItem::Phase(GamePhase::Ready{}) && cycles.count() >= 3; }));
}

TEST_F(AppModelTest, AnActionStartedDuringTheScanKeepsItsPhase) {
    setState("alpha", {true});
    cacheCatalog({{.id = "alpha", .gameProcess = "alpha.exe"}});
    auto model = makeModel();
    GameItem* alpha = model->games()[0];
    ASSERT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Ready{}));
    setRunning("alpha", "alpha.exe", true);

    std::promise<void> actionStarted;
    // The scan lookup waits on this future. It must be set before the cycle starts, or the scan
    // could finish before the action begins.
    scanGate = actionStarted.get_future().share();
    QSignalSpy finished(model.get(), &AppModel::pollCycleFinished);
    // Returns while the scan is held back, so the scan runs on another thread; on this one it
    // would block for good.
    model->pollCycle();
    // The game was idle when the cycle began and is busy when the result arrives. The scan does
    // see the process, yet the result must be dropped for this game, so busy is checked again at
    // the end.
    alpha->setBusyFromApp(true);
    actionStarted.set_value();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Ready{}));

    // Busy before the cycle: the game is not even looked up.
    storeQueries = 0;
    // The gate stays open once released, so later scans pass straight through.
    pollOnce(*model);
    EXPECT_EQ(storeQueries, 0);
    alpha->setBusyFromApp(false);
    // The process was there all along; the first cycle with the game idle picks it up.
    pollOnce(*model);
    EXPECT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Running{}));
}

TEST_F(AppModelTest, AGameListedAgainGetsItsBusyItemBackAndADroppedOneGoesOnceIdle) {
    cacheCatalog({{.id = "alpha"}, {.id = "beta"}});
    auto model = makeModel();
    QPointer<GameItem> alpha = model->games()[0];
    alpha->setPhase(GamePhase::SettingUp{"Wird installiert …"});
    // Marks a running action, which from here on owns the phase and keeps the item alive even when
    // its game is dropped.
    alpha->setBusyFromApp(true);

    cacheCatalog({{.id = "beta"}});
    model->reload();
    ASSERT_THAT(ids(*model), ElementsAre("beta"));
    // The new title shows that the old item returns with the new recipe, not with the one it had
    // when dropped.
    cacheCatalog({{.id = "alpha", .title = "Alpha 2"}, {.id = "beta"}});
    model->reload();
    ASSERT_THAT(ids(*model), ElementsAre("alpha", "beta"));
    // One item per game, so no second action can start beside the running one.
    EXPECT_EQ(model->games()[0], alpha.data());
    EXPECT_EQ(alpha->recipe().title, "Alpha 2");
    EXPECT_EQ(alpha->phase(), GameItem::Phase(GamePhase::SettingUp{"Wird installiert …"}));
    alpha->setBusyFromApp(false);  // its action ends while listed: it stays
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alpha.isNull());

    alpha->setBusyFromApp(true);
    cacheCatalog({{.id = "beta"}});
    model->reload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alpha.isNull());
    // Now the item is neither listed nor busy, so ending the action is what schedules its
    // deletion; no further reload is needed.
    alpha->setBusyFromApp(false);  // dropped, and its action has ended
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alpha.isNull());
}

// The check that `klt install` makes lives in the installer, so the app's install makes it too.
TEST_F(AppModelTest, TheAppsInstallFailsForAnEngineTheCatalogLacks) {
    cacheCatalog({{.id = "alpha", .title = "Alpha"}});  // the recipe needs wine@9; the index lists no engine
    auto model = makeModel();
    GameItem* alpha = model->games()[0];
    GameActionServices services = GameActionServices::standard();
    // Replaces the real setup and fails the test when reached: the missing engine must be found
    // before this step.
    services.setupGame = [](GameSession&, std::stop_token) { ADD_FAILURE() << "set up without its engine"; };
    alpha->setActionServices(services);
    alpha->setup(std::nullopt);
    // setup() has to mark the item busy before it returns, otherwise this wait would end at once
    // and the phase would be checked too early.
    ASSERT_TRUE(waitUntil([&] { return !alpha->busyFromApp(); }));
    EXPECT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Failed{"Engine wine@9 für Alpha fehlt im Katalog"}));
}

// Adding and removing a library, the free space and the memory check run off
// the main thread; a change recomputes every idle game from one process scan.
TEST_F(AppModelTest, ALibraryChangeRunsOffTheMainThreadAndRefreshesTheGamesFromOneScan) {
    cacheCatalog({{.id = "alpha"}, {.id = "beta"}, {.id = "gamma"}});
    auto model = makeModel();
    GameItem* alpha = model->games()[0];
    GameItem* gamma = model->games()[2];
    gamma->setPhase(GamePhase::SettingUp{"Wird installiert …"});
    gamma->setBusyFromApp(true);
    setState("alpha", {true});
    setState("gamma", {true});
    // Replaces the disk queries so that an ordinary temporary folder passes for an external drive,
    // whatever machine runs the test.
    Volumes external = Volumes::system();
    external.fileSystemType = [](const auto&) { return std::optional<std::string>("ext4"); };
    external.uuid = [](const auto&) { return std::optional<std::string>(); };
    external.name = [](const auto&) { return std::optional<std::string>("SSD"); };
    external.isOnHomeDevice = [](const auto&) { return false; };
    // Differs from the external set in one answer only, so the later refusal can come from nothing
    // else.
    Volumes internal = external;
    internal.isOnHomeDevice = [](const auto&) { return true; };
    fs::create_directories(temp / "ssd");

    std::promise<void> release;
    // Holds back the scan that follows the library change, so the checks in between see the state
    // before it is applied.
    scanGate = release.get_future().share();
    scans = 0;
    std::vector<AppModel::LibraryChange> changes;
    model->addLibrary(
        temp / "ssd", [&](const AppModel::LibraryChange& change) { changes.push_back(change); }, external);
    // The scan waits, the main thread does not.
    EXPECT_TRUE(model->libraries().empty());
    release.set_value();
    // The callback runs from the event loop. By then the list, the phases and the free space are
    // already up to date, so they are checked without further waiting.
    ASSERT_TRUE(waitUntil([&] { return !changes.empty(); }));
    ASSERT_TRUE(changes[0].library);
    EXPECT_EQ(changes[0].error, std::nullopt);
    EXPECT_EQ(model->libraries(), std::vector<ExternalLibrary>{*changes[0].library});
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(alpha->phase(), GameItem::Phase(GamePhase::Ready{}));
    // The store reports gamma as installed too, but an action owns it, so the refresh leaves its
    // phase alone.
    EXPECT_EQ(gamma->phase(), GameItem::Phase(GamePhase::SettingUp{"Wird installiert …"}));
    EXPECT_TRUE(model->freeSpace(changes[0].library->path));
    EXPECT_TRUE(model->freeSpace(root.url()));
    EXPECT_TRUE(model->isAvailable(*changes[0].library));
    // A drive pulled out shows as such after the next measurement, and the
    // screens asking in between get the cached answer without a disk read.
    fs::remove_all(temp / "ssd");
    EXPECT_TRUE(model->isAvailable(*changes[0].library));
    // Starts a new measurement and returns; the missing folder shows only when its result comes in
    // through the event loop.
    model->refreshFreeSpace();
    ASSERT_TRUE(waitUntil([&] { return !model->isAvailable(*changes[0].library); }));
    EXPECT_EQ(model->freeSpace(changes[0].library->path), std::nullopt);
    // Puts the folder back so that the library is present again for the steps below.
    fs::create_directories(temp / "ssd");

    model->addLibrary(
        temp.path(), [&](const AppModel::LibraryChange& change) { changes.push_back(change); }, internal);
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }));
    // A change carries either a library or an error, not both. The refused folder must also leave
    // the existing list as it was.
    EXPECT_FALSE(changes[1].library);
    ASSERT_TRUE(changes[1].error);
    // Only the end is compared, since the message begins with the folder's name, which differs
    // from run to run.
    EXPECT_TRUE(
        changes[1].error->ends_with("“ liegt auf dem internen Laufwerk. Bitte einen Ordner auf der externen "
                                    "SSD wählen."))
        << *changes[1].error;
    EXPECT_EQ(model->libraries().size(), 1u);

    model->removeLibrary(changes[0].library->id,
                         [&](const AppModel::LibraryChange& change) { changes.push_back(change); });
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 3; }));
    EXPECT_TRUE(model->libraries().empty());
    // The cached measurement goes with the library, although the folder itself still exists.
    EXPECT_EQ(model->freeSpace(changes[0].library->path), std::nullopt);

    // Cleared first, so that the warning can come back only from the new check.
    model->setMemoryWarnings({});
    model->refreshMemoryWarnings();
    // Still empty right after the call: the check runs elsewhere and its result needs the event
    // loop.
    EXPECT_TRUE(model->memoryWarnings().empty());
    ASSERT_TRUE(waitUntil([&] { return !model->memoryWarnings().empty(); }));
    EXPECT_THAT(model->memoryWarnings(), ElementsAre("⚠︎ Wenig Speicher"));
}

}  // namespace
}  // namespace klt
