// The app's windows on a fixture data root: a signed catalog in a local folder
// with one Steam game, and a stand-in store behind the game's actions that
// installs, runs, moves and removes the game's files as Steam would leave
// them. Driven through the library and the game page's own controls; under Xvfb (QT_QPA_PLATFORM=xcb) it is
// the real window system, and the page is saved in each phase it reaches.
#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/Base64.h"
#include "KLTFoundation/Hashing.h"
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/GameDefaults.h"
#include "KaltrisApp/Screens/AppPages.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/CircleToolbarButton.h"
#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/CoverGrid.h"
#include "KaltrisApp/Screens/GameCard.h"
#include "KaltrisApp/Screens/GameDetailView.h"
#include "KaltrisApp/Screens/LibraryGrid.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "KaltrisApp/Screens/PrimaryButton.h"
#include "KaltrisApp/Screens/SettingsView.h"
#include "Platform/Cancellation.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/RecipeText.h"
#include "Support/Shell.h"
#include "Support/TempFolder.h"

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace GamePhase;

// Steam's traces of an installed game in a "steamapps" folder.
void installInto(const fs::path& steamApps) {
    // The manifest's installdir names the folder that the next write creates below common, so the
    // two must stay equal. It claims 2.5 GB although the files take a few bytes.
    test::writeFile(steamApps / "appmanifest_1234.acf",
                    "\"AppState\"\n{\n\t\"appid\"\t\t\"1234\"\n\t\"StateFlags\"\t\t\"4\"\n"
                    "\t\"installdir\"\t\t\"Game\"\n\t\"SizeOnDisk\"\t\t\"2500000000\"\n}\n");
    test::writeFile(steamApps / "common" / "Game" / "game.exe", "MZ");
}

// The launcher's world: the store start brings the game up for five virtual
// seconds; this test process stands in for the game's process.
Launcher::Services playWorld() {
    // The lambdas below outlive this function, so they share the flag and the clock through shared
    // pointers captured by value. Atomics let them be called from different threads.
    auto started = std::make_shared<std::atomic<bool>>(false);
    // Virtual seconds, moved forward by the sleep service alone. The count starts when the
    // services are made, so sleeps before the store start use up part of the five seconds.
    auto clock = std::make_shared<std::atomic<double>>(0);
    auto running = [started, clock] { return started->load() && clock->load() < 5; };
    Launcher::Services s;
    s.memoryCheck = [] { return SystemCheck::Report{}; };
    s.prepareLaunch = [](std::stop_token) {
        LaunchPlan plan;
        plan.engine = {"wine@9", "/opt/wine"};
        // Has to match the executable name in the process list below, which is how the started
        // game can be recognised.
        plan.gameProcess = "game.exe";
        plan.storeCommand = {"C:\\Program Files (x86)\\Steam\\steam.exe", "-applaunch", "1234"};
        return plan;
    };
    s.restartStoreIfEnvironmentChanged = [](const LaunchPlan&, std::stop_token) {};
    s.isStoreRunning = [] { return false; };
    s.spawnStore = [started](const LaunchPlan&, const std::vector<std::string>&, const fs::path&) { *started = true; };
    s.spawnDialogHelper = [](const LaunchPlan&, const fs::path&) {};
    s.waitForIdle = [](std::chrono::seconds, std::stop_token) {};
    s.killAll = [](std::stop_token) {};
    s.stopSteam = [](const LaunchPlan&, std::stop_token) {};
    s.isBattleNetReady = [](Date) { return false; };
    // The list is empty until the store start sets the flag, holds one process while the clock is
    // below 5, and is empty again afterwards. That disappearance is what ends the play session.
    s.processes = [running] {
        std::vector<ProcessScanner::Info> infos;
        if (running()) {
            // The pid of this test is a real, living process, so anything that looks it up in the
            // system finds one.
            infos.push_back({getpid(), {"C:\\Game\\game.exe"}, {}});
        }
        return infos;
    };
    // Ignores the pid and uses the same condition as the process list, so the two cannot disagree
    // about whether the game runs.
    s.isAlive = [running](pid_t) { return running(); };
    // Time follows the virtual clock: after sleeps that add up to 5 seconds it reads
    // 1'800'000'005, however long the test really took.
    s.now = [clock] { return Date{1'800'000'000 + clock->load()}; };
    // Checks for a stop request before waiting, then moves the clock by the full span that was
    // asked for, not by the time really slept.
    s.sleep = [clock](Date::Span span, const std::stop_token& stop) {
        checkCancelled(stop);
        // A span of a second or more costs 300 ms, a shorter one 1 ms. Five sleeps of one second
        // thus take about 1.5 real seconds, long enough for the test to see the running phase and
        // save a picture of it.
        std::this_thread::sleep_for(span.count() >= 1 ? 300ms : 1ms);
        *clock = clock->load() + span.count();
    };
    return s;
}

// Starts from the standard services and replaces those that would need a runtime, a store or a
// real process. A service that is not replaced here keeps its standard behaviour.
GameActionServices standInStore() {
    GameActionServices services = GameActionServices::standard();
    // An empty result for every recipe means that setting up the game has no runtime parts to
    // fetch.
    services.missingRuntime = [](const CatalogClient&, const Recipe&, const DataRoot&) { return Installer::Missing{}; };
    services.setupGame = [](GameSession& session, std::stop_token) {
        // Keeps the setup going for a moment, so that it is a phase of its own and not an instant
        // jump to the end.
        std::this_thread::sleep_for(300ms);
        fs::path steamApps = session.layout().driveC() / "Program Files (x86)" / "Steam" / "steamapps";
        // A chosen install target replaces the Steam folder inside the container. Without one, as
        // in the test below, the game lands on the container's drive C.
        if (session.installTarget()) {
            steamApps = session.installTarget()->steamApps();
        }
        installInto(steamApps);
    };
    services.memoryCheck = [] { return SystemCheck::Report{}; };
    // Each launcher gets a fresh world with the flag unset and the clock at 0, so an earlier
    // session does not shorten a later one.
    services.makeLauncher = [](GameSession session) {
        return std::make_shared<Launcher>(std::move(session), playWorld());
    };
    services.killAll = [](const GameSession&, std::stop_token) {};
    // A given library is the destination of the move; an empty one means back into the container.
    // The source is the other side in both cases.
    services.moveGame = [](const GameSession& session, const std::optional<ExternalLibrary>& to,
                           const MoveProgressCallback& progress, std::stop_token) {
        fs::path mac = session.layout().driveC() / "Program Files (x86)" / "Steam" / "steamapps";
        std::vector<ExternalLibrary> libraries = GameLibraries::load(session.layout().dataRoot());
        // For the way back the source is the first registered library, so at least one must be
        // registered. The test registers exactly one, which makes the first the right one.
        fs::path from = to ? mac : libraries.front().steamApps();
        progress(MoveProgress{.copied = 0, .total = 2});
        std::this_thread::sleep_for(300ms);
        // Deletes the source's whole steamapps folder and writes the traces anew at the
        // destination instead of copying. This works because the one fixture game is all that
        // lives there. On the way back the container's folder is gone too, and writing the files
        // creates it again.
        fs::remove_all(from);
        installInto(to ? to->steamApps() : mac);
        progress(MoveProgress{.copied = 2, .total = 2});
    };
    services.uninstall = [](const GameSession& session, bool removeContainer, std::stop_token) {
        // Deleting the container takes its whole root, drive C included. Otherwise just the
        // steamapps folder inside it goes, and the container stays for a later setup.
        fs::remove_all(removeContainer ? session.layout().root()
                                       : session.layout().driveC() / "Program Files (x86)" / "Steam" / "steamapps");
    };
    return services;
}

// Holds a temporary folder with the published catalog, the data root and the settings. The members
// are initialised before the constructor body runs, so the environment already names the data root
// when the settings are first touched.
class KaltrisAppRunTest : public testing::Test {
protected:
    KaltrisAppRunTest() {
        // Must come before the first use of the user defaults: QSettings objects that already
        // exist keep their old path, and the test would then write into the settings of the user
        // running it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((folder / "settings").string()));
        // The site's path is absolute and starts with a slash, so the result has the three slashes
        // of a local file address.
        GameDefaults::userDefaults()->setValue("catalogURL", QString::fromStdString("file://" + site.string()));
        publish();
    }

    // One Steam game in a catalog signed with this test's key.
    void publish() {
        // The steps depend on each other: the recipe goes into the archive, the archive's hash and
        // size go into the index, and the index bytes are what gets signed. A change to an earlier
        // step needs the later ones run again.
        fs::path package = folder / "package";
        test::writeFile(package / "recipe.json",
                        test::RecipeText{.id = "sternenfall",
                                         .title = "Sternenfall",
                                         .extra = R"json(, "subtitle": {"de": "Ein Spiel vom Stand-in-Store"},
          "graphicsProfiles": [{"id": "dxvk", "title": {"de": "DXVK"}, "default": true, "components": []}])json"}
                            .json());
        // The archive is written straight into this folder, and tar does not create the folder for
        // its output.
        fs::create_directories(site / "packages");
        // Packing "." from inside the package folder puts recipe.json at the top of the archive,
        // without the temporary path before it.
        test::shell("tar -C " + test::quoted(package) + " -cf " + test::quoted(site / "packages/sternenfall-1.tar") +
                    " .");
        fs::path archive = site / "packages/sternenfall-1.tar";
        // The hash and size are read from the finished archive, so the entry describes exactly the
        // file that the site offers.
        GameEntry game{.id = "sternenfall",
                       .version = 1,
                       .title = "Sternenfall",
                       .schemaVersion = 1,
                       .minAppVersion = *SemVer::parse("0.1"),
                       .package = {"packages/sternenfall-1.tar", Hashing::sha256(archive),
                                   static_cast<int64_t>(fs::file_size(archive))}};
        // Issued an hour ago and valid for another day, so the index counts as current while the
        // test runs, even if clocks differ slightly.
        CatalogIndex index{.sequence = 1, .issuedAt = Date::now() - 3600s, .expiresAt = Date::now() + 86400s};
        index.games = {game};
        // Encoded once and used for both the file and the signature. The signature covers these
        // exact bytes, so a second encoding that differed in any way would not verify.
        std::string bytes = SignedIndex::encode(index);
        test::writeFile(site / "index.json", bytes);
        test::writeFile(site / "index.json.sig", SignedIndex::sign(bytes, key, "klt-2026-a"));
    }

    AppModel::Services services() const {
        AppModel::Services s = AppModel::Services::standard();
        // Turned into text here and captured by value, so the lambda does not depend on the
        // fixture.
        std::string publicKey = Base64::encode(key.publicKey().rawRepresentation());
        // The key id has to be the one given when signing the index, since it links the signature
        // to the trusted key.
        s.trustedKeys = [publicKey] { return std::vector<TrustedKey>{TrustedKey("klt-2026-a", publicKey)}; };
        s.memoryCheck = [] { return SystemCheck::Report{}; };
        return s;
    }

    void shoot(QWidget& page, const char* name) {
        // The folder is relative to the working directory of the test run. Creating it again for a
        // later picture does no harm.
        QDir().mkpath("screenshots");
        QTest::qWait(100);  // rows added by the last change show with the next event loop round
        EXPECT_TRUE(page.grab().save(QStringLiteral("screenshots/KaltrisApp-%1.png").arg(name)));
    }

    // Runs the event loop until the condition holds; false after the time-out.
    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
        return QTest::qWaitFor(condition, milliseconds);
    }

    // Text for failure messages: the phase's name and, where the phase carries one, its own text,
    // which tells why a wait ran out.
    static std::string phaseOf(const GameItem& game) {
        return name(game.phase()) + " " + text(game.phase()).value_or("");
    }

    // Finds a menu entry by its exact visible text, including the ellipsis and the German
    // quotation marks, so it depends on the locale set by the test. Returns null if the menu has
    // no such entry.
    static QAction* entry(GameDetailView& page, const QString& text) {
        for (QAction* action : page.menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // Declared first because the members below build their paths from it, and therefore destroyed
    // last.
    test::TempFolder folder;
    test::ScopedEnv dataRoot{"KLT_DATA_ROOT", (folder / "data").c_str()};
    fs::path site = folder / "site";
    Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
};

// One long pass in which each step starts from the state the step before left behind, so the order
// matters. Waits whose failure would make the rest meaningless are asserts and end the test.
TEST_F(KaltrisAppRunTest, OpenSetUpPlayMoveUninstall) {
    // The menu entries and buttons below are looked up by their German texts, so the locale must
    // be set before the windows are built.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AppStyle::applyDarkScheme(*qApp);
    fs::create_directories(folder / "ssd" / "Kaltris" / "SteamLibrary" / "steamapps");
    // Registered in the same data root that the environment names, and before the model is made,
    // so the game page knows the library from the start.
    GameLibraries::save({ExternalLibrary{"ext-5d5d5d5d", "SSD", (folder / "ssd" / "Kaltris").string(), {}, "d"}},
                        DataRoot(folder / "data"));
    AppModel model(services());
    // The data root has no cached catalog yet, so the game appears once the model has fetched and
    // checked the published one.
    ASSERT_TRUE(waitFor([&] { return model.games().size() == 1; }, 20000)) << model.catalogError().value_or("");
    GameItem* game = model.games().front();
    // Replaced before the first click, so no action of this game reaches the standard services.
    game->setActionServices(standInStore());

    // The app's windows; open the game from its card in the library.
    AppWindows windows(&model, AppPages::gamePage(model), AppPages::storageSettings());
    LibraryWindow& window = *windows.library();
    window.resize(1180, 980);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The grid makes its cards as they come into view, so the card is awaited and not taken for
    // granted after the window shows.
    ASSERT_TRUE(waitFor([&] { return window.root()->library()->grid()->cards().size() == 1; }));
    GameCard* card = window.root()->library()->grid()->cards().front();
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    auto* shown = qobject_cast<GameDetailView*>(window.root()->currentWidget());
    ASSERT_NE(shown, nullptr);
    GameDetailView& page = *shown;
    EXPECT_EQ(page.game(), game);
    EXPECT_EQ(game->phase(), Phase(NotInstalled{}));
    shoot(page, "1-notInstalled");

    // Set it up on this computer (a library is registered, so the page asks where).
    QTest::mouseClick(page.primaryButton()->button(), Qt::LeftButton);
    ASSERT_NE(page.dialog(), nullptr);
    QTest::mouseClick(page.dialog()->buttons().front(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return game->phase() == Phase(Ready{}); }, 10000)) << phaseOf(*game);
    shoot(page, "2-ready");

    // Play it: the launcher's states reach the page, then the game ends.
    QTest::mouseClick(page.primaryButton()->button(), Qt::LeftButton);
    // Running is a passing phase. The wait has to catch it before the virtual clock reaches 5,
    // which the slowed sleeps allow.
    ASSERT_TRUE(waitFor([&] { return game->phase() == Phase(Running{}); }, 10000)) << phaseOf(*game);
    EXPECT_TRUE(page.liveStats()->isVisible());
    shoot(page, "3-running");
    ASSERT_TRUE(waitFor([&] { return game->phase() == Phase(Ready{}); }, 20000)) << phaseOf(*game);
    EXPECT_TRUE(game->lastSession().has_value());

    // Move it to the library and back.
    QAction* toSSD = entry(page, "Auf „SSD“ verschieben …");
    ASSERT_NE(toSSD, nullptr);
    toSSD->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.dialog()));
    shoot(*page.dialog(), "4-moveDialog");
    QTest::mouseClick(page.dialog()->button("Verschieben"), Qt::LeftButton);
    // The game is Ready before the move begins as well, so the phase alone would be met at once.
    // The storage name shows that the move has really happened.
    ASSERT_TRUE(waitFor([&] { return game->phase() == Phase(Ready{}) && game->storageName() == "SSD"; }, 10000))
        << phaseOf(*game);
    shoot(page, "5-onSSD");
    entry(page, "Auf diesen Computer verschieben …")->trigger();
    QTest::mouseClick(page.dialog()->button("Verschieben"), Qt::LeftButton);
    // Here the missing storage name marks the end: a game in the container has none.
    ASSERT_TRUE(waitFor([&] { return game->phase() == Phase(Ready{}) && !game->storageName(); }, 10000))
        << phaseOf(*game);

    // Uninstall it with its container.
    entry(page, "Spiel deinstallieren …")->trigger();
    QTest::mouseClick(page.dialog()->button("Spiel und Container löschen"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return game->phase() == Phase(NotInstalled{}); }, 10000)) << phaseOf(*game);
    // The phase tells what the app believes; this checks the disk below the data root itself.
    EXPECT_FALSE(fs::exists(folder / "data" / "Games" / "sternenfall" / "prefix" / "drive_c"));
    shoot(page, "6-uninstalled");

    // Back to the library; the settings window lists the library beside this computer's disk.
    QTest::mouseClick(page.findChild<CircleToolbarButton*>(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window.root()->path().empty(); }));
    windows.openSettings();
    auto* settings = qobject_cast<SettingsView*>(windows.settings());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // One library is registered and has a remove button. This computer's own disk has none.
    EXPECT_EQ(settings->removeButtons().size(), 1);
    shoot(*settings, "7-settings");
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace klt
