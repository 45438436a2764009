/*
 * Checks what a GameItem keeps across its lifetime and what it works out afresh. Settings, the
 * last known size and the last session are read from the user defaults at creation, and setters
 * write back at once. Container sizes come from a background scan that reports through a signal,
 * whereas a Steam game's size is read straight from its manifest. The tests create items without a
 * model, on a temporary data root, and check both the item and a newly opened QSettings.
 */
#include "KaltrisApp/Model/GameItem.h"

#include "KLTFoundation/JSONCoding.h"
#include "KaltrisApp/Model/GameDefaults.h"
#include "RuntimeKit/Stores/DiskUsage.h"
#include "Support/ProductDatabase.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QThread>

namespace klt {
namespace {

namespace fs = std::filesystem;

// Begins with a comma because recipe() appends it to text inside a JSON object. The default
// profile is second and one profile is experimental, so the tests can tell default, first and
// hidden entries apart.
const std::string choices = R"(,
    "graphicsProfiles": [{"id": "dxmt", "title": {}, "components": []},
                         {"id": "d3dmetal", "title": {}, "default": true, "components": []},
                         {"id": "beta", "title": {}, "status": "experimental", "components": []}],
    "displayPresets": [{"id": "native", "title": {}, "retina": false, "resolution": "native"},
                       {"id": "hidpi", "title": {}, "retina": true, "resolution": "native", "logPixels": 144}])";

// Points the user defaults at a folder of its own, before anything opens them.
struct OwnUserDefaults {
    // A member with this constructor runs at a fixed point of the fixture's construction, which a
    // call in the fixture's constructor body could not: by then `defaults` would be open already.
    explicit OwnUserDefaults(const fs::path& folder) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.string()));
    }
};

// Games in a data root of their own, user defaults in a folder of their own.
class GameItemPersistenceTest : public testing::Test {
protected:
    static Recipe recipe(test::RecipeText text) {
        text.extra += choices;
        return JSONCoding::decode<Recipe>(text.json());
    }
    std::unique_ptr<GameItem> item(test::RecipeText text = {}) {
        // The null model shows that an item can be created and used without an AppModel.
        return std::make_unique<GameItem>(recipe(std::move(text)), std::nullopt, nullptr);
    }
    // Uses the same folder as KLT_DATA_ROOT below, so files a test writes through this layout are
    // the ones the item finds.
    GameLayout layout(const std::string& id = "game") const { return DataRoot(folder / "data").game(id); }

    test::TempFolder folder;
    // The order of these members matters: the folder comes first, then the redirection of the user
    // defaults, and `defaults` last, since a QSettings created earlier would use the real
    // location.
    OwnUserDefaults ownDefaults{folder / "config"};
    test::ScopedEnv dataRoot{"KLT_DATA_ROOT", (folder / "data").c_str()};
    std::unique_ptr<QSettings> defaults = GameDefaults::userDefaults();
};

TEST_F(GameItemPersistenceTest, CreationReadsTheGamesUserDefaults) {
    // With nothing stored, the values are the recipe's: the profile marked default, the first
    // preset, both switches off and no size.
    std::unique_ptr<GameItem> fresh = item();
    EXPECT_EQ(fresh->graphicsProfileID(), "d3dmetal");
    EXPECT_EQ(fresh->displayPresetID(), "native");
    EXPECT_FALSE(fresh->metalHUD());
    EXPECT_FALSE(fresh->showExperimental());
    EXPECT_EQ(fresh->lastKnownGameBytes(), std::nullopt);

    // The stored values all differ from the recipe's defaults, so a value that was not read would
    // stand out. The entry for `other` must have no effect on this game.
    GameDefaults::saveSettings(*defaults, "game", {"beta", "hidpi", true, true});
    GameDefaults::setLastGameBytes(*defaults, "game", 7'000'000'000);
    GameDefaults::saveSettings(*defaults, "other", {"dxmt", "native", false, false});
    defaults->sync();
    // Needs a second item, as the stored values are read at creation; the first one is not
    // expected to follow.
    std::unique_ptr<GameItem> known = item();
    EXPECT_EQ(known->graphicsProfileID(), "beta");
    EXPECT_EQ(known->displayPresetID(), "hidpi");
    EXPECT_TRUE(known->metalHUD());
    EXPECT_TRUE(known->showExperimental());
    EXPECT_EQ(known->lastKnownGameBytes(), 7'000'000'000);
}

TEST_F(GameItemPersistenceTest, EveryAssignmentOfASettingWritesAllFour) {
    std::unique_ptr<GameItem> game = item();
    const QStringList keys{"game.game.experimental", "game.game.hud", "game.game.preset", "game.game.profile"};
    // Creating an item writes nothing, so the keys found below come from the setter alone.
    EXPECT_TRUE(GameDefaults::userDefaults()->allKeys().isEmpty());
    // The same value again still writes.
    game->setDisplayPresetID("native");
    EXPECT_EQ(GameDefaults::userDefaults()->allKeys(), keys);

    game->setMetalHUD(true);
    game->setGraphicsProfileID("dxmt");
    game->setShowExperimental(true);
    // With this, each of the four settings has been changed once. The check below would catch a
    // setter that wrote a stale copy of the others.
    game->setDisplayPresetID("hidpi");
    EXPECT_EQ(GameDefaults::settings(*GameDefaults::userDefaults(), game->recipe()),
              (GameDefaults::Settings{"dxmt", "hidpi", true, true}));
}

TEST_F(GameItemPersistenceTest, LastKnownGameBytesFollowEveryAssignment) {
    std::unique_ptr<GameItem> game = item();
    // The setter writes through at once, and std::nullopt takes the key away again, so no old size
    // is left for the next start.
    game->setLastKnownGameBytes(123);
    EXPECT_EQ(GameDefaults::lastGameBytes(*GameDefaults::userDefaults(), "game"), 123);
    game->setLastKnownGameBytes(std::nullopt);
    EXPECT_FALSE(GameDefaults::userDefaults()->contains("game.game.lastGameBytes"));
}

TEST_F(GameItemPersistenceTest, StoredLastSessionGivesWayToANewerOneOnDisk) {
    std::string metrics = "zeit,minute,footprint_mb,cpu_pct,swapins\n";
    // Writes four rows for minutes 0 to 3. The summary is expected to say 3 minutes, so it follows
    // the minute column and not the number of rows.
    for (int minute = 0; minute < 4; ++minute)
        metrics += "12:00:00," + std::to_string(minute) + ",800,40,0\n";
    fs::path session =
        test::writeFile(layout().logs() / "session-2026-03-01-10-00-00/metrics.csv", metrics).parent_path();
    // One lies before the session on disk and the other an hour ahead of the clock, and their
    // minutes, 60 and 61, differ from the 3 of that session. This tells which of the sources won.
    const SessionSummary older{Date{1'000'000'000}, 60, 1, 1, 0, "/old"};
    const SessionSummary newer{Date::now() + Date::Span(3600), 61, 1, 1, 0, "/new"};

    struct Case {
        const char* name;
        std::optional<SessionSummary> stored;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, session.string()},
        {"stored one older", older, session.string()},
        {"stored one newer", newer, "/new"},
    };
    for (const Case& c : cases) {
        // The loop shares one settings file, so what the previous case stored has to go first.
        defaults->remove("game.game.lastSession");
        if (c.stored)
            GameDefaults::setLastSession(*defaults, "game", *c.stored);
        defaults->sync();
        std::unique_ptr<GameItem> game = item();
        ASSERT_TRUE(game->lastSession()) << c.name;
        EXPECT_EQ(game->lastSession()->folder, c.folder) << c.name;
        // Checks that the minutes belong to the same session as the folder: 61 for the stored
        // newer one, 3 for the one computed from the metrics file.
        EXPECT_EQ(game->lastSession()->minutes, c.folder == "/new" ? 61 : 3) << c.name;
        // The one from disk lives in memory only.
        EXPECT_EQ(GameDefaults::lastSession(*GameDefaults::userDefaults(), "game"), c.stored) << c.name;
    }
}

TEST_F(GameItemPersistenceTest, OptionsPassAChoiceTheRecipeNoLongerHasAsTheDefault) {
    // Neither ID is in the recipe, as after a catalog update that dropped them. The options leave
    // both unset, while the switch for the HUD, which depends on no recipe entry, is kept.
    GameDefaults::saveSettings(*defaults, "game", {"vulkan", "retina", true, false});
    defaults->sync();
    std::unique_ptr<GameItem> game = item();
    EXPECT_EQ(game->options(), (LaunchOptions{.graphicsProfileID = std::nullopt,
                                              .displayPresetID = std::nullopt,
                                              .metalHUD = true,
                                              .wineDebug = std::nullopt,
                                              .windowsUser = "crossover"}));
    // A valid choice made later is passed on again, so the item does not stay stuck on the
    // default.
    game->setGraphicsProfileID("dxmt");
    EXPECT_EQ(game->options().graphicsProfileID, "dxmt");
}

TEST_F(GameItemPersistenceTest, SelectableProfilesFollowTheSettings) {
    std::unique_ptr<GameItem> game = item();
    auto ids = [&] {
        std::vector<std::string> offered;
        for (const Recipe::GraphicsProfile& profile : game->selectableProfiles())
            offered.push_back(profile.id);
        return offered;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"dxmt", "d3dmetal"}));
    // The list is worked out at each call, so the switch takes effect at once. `beta` was hidden
    // before because it is experimental and not the current choice.
    game->setShowExperimental(true);
    EXPECT_EQ(ids(), (std::vector<std::string>{"dxmt", "d3dmetal", "beta"}));
}

TEST_F(GameItemPersistenceTest, LogKeepsTheNewest500Lines) {
    std::unique_ptr<GameItem> game = item();
    QSignalSpy changes(game.get(), &GameItem::logLinesChanged);
    // Sampled inside the signal handler: if the item trimmed its log only after notifying, this
    // would reach 501 although the final size is right.
    std::size_t longestSeen = 0;
    QObject::connect(game.get(), &GameItem::logLinesChanged,
                     [&] { longestSeen = std::max(longestSeen, game->logLines().size()); });
    for (int line = 1; line <= 500; ++line)
        game->appendLog("Zeile " + std::to_string(line));
    EXPECT_EQ(changes.count(), 500);
    game->appendLog("Zeile 501");
    game->appendLog("Zeile 502");
    // One notification per line, also once the oldest go; never more than 500 seen.
    EXPECT_EQ(changes.count(), 502);
    EXPECT_EQ(longestSeen, 500u);
    ASSERT_EQ(game->logLines().size(), 500u);
    EXPECT_EQ(game->logLines().front(), "Zeile 3");
    EXPECT_EQ(game->logLines().back(), "Zeile 502");
}

TEST_F(GameItemPersistenceTest, ContainerSizesArriveOnTheMainThread) {
    // A Battle.net game has no Steam manifest, so its size has to come from the scan, together
    // with the container's.
    test::RecipeText battlenet{
        .kind = "battlenet", .appId = "fenris", .installFolder = "Diablo IV", .via = "battlenet"};
    fs::path gameDir = layout().driveC() / "Program Files (x86)/Diablo IV";
    test::writeFile(gameDir / "Data/data.001", std::string(50000, 'd'));
    test::writeFile(gameDir / "game.exe", std::string(9000, 'g'));
    test::writeFile(layout().logs() / "klt.log", std::string(3000, 'l'));
    // The Agent's database names the install folder, written as a Windows path that corresponds to
    // `gameDir` inside drive_c.
    test::writeFile(layout().driveC() / "ProgramData/Battle.net/Agent/product.db",
                    test::productDatabase({{"fenris", "fenris", "C:\\Program Files (x86)\\Diablo IV", true, true}}));
    Recipe bnet = recipe(battlenet);
    ASSERT_TRUE(DiskUsage::gameFolderBytes(bnet, layout()));
    // The expected sizes come from DiskUsage itself and not from the byte counts above. The test
    // is thus about delivery to the item, not about how sizes are measured.
    const int64_t gameBytes = *DiskUsage::gameFolderBytes(bnet, layout());
    const int64_t containerBytes = DiskUsage::containerBytes(layout(), bnet);

    GameItem game(bnet, std::nullopt, nullptr);  // its first refresh starts a scan
    std::vector<bool> onMainThread;
    // A direct connection runs the lambda on whichever thread emits the signal. A queued one would
    // run on the main thread in any case and hide an emission from the scan's thread.
    QObject::connect(
        &game, &GameItem::containerBytesChanged, &game,
        [&] { onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread()); },
        Qt::DirectConnection);
    QSignalSpy sized(&game, &GameItem::containerBytesChanged);
    // Still empty, because the scan's result arrives through the event loop, which has not run
    // since the item was created.
    EXPECT_EQ(game.containerBytes(), std::nullopt);
    ASSERT_TRUE(sized.wait(10000));
    // One entry means one signal for the whole scan, and its value that it was emitted on the main
    // thread.
    EXPECT_EQ(onMainThread, std::vector<bool>{true});
    EXPECT_EQ(game.containerBytes(), containerBytes);
    EXPECT_EQ(game.gameBytes(), gameBytes);
    EXPECT_EQ(game.lastKnownGameBytes(), gameBytes);
    // The scanned size is also stored, so an item created later knows it before its own scan ends.
    EXPECT_EQ(GameDefaults::lastGameBytes(*GameDefaults::userDefaults(), "game"), gameBytes);

    // Within 300 s only a forced call scans again.
    test::writeFile(layout().logs() / "more.log", std::string(9000, 'm'));
    game.refreshDiskUsage(false);
    // The absence of a signal can only be shown by waiting a while; half a second stands for no
    // scan here.
    EXPECT_FALSE(sized.wait(500));
    game.refreshDiskUsage(true);
    ASSERT_TRUE(sized.wait(10000));
    // The forced scan picks up the 9000 bytes added to the logs, so the container has grown.
    EXPECT_GT(*game.containerBytes(), containerBytes);
}

TEST_F(GameItemPersistenceTest, SteamSizeComesFromTheManifestAtEveryCall) {
    fs::path manifest = layout().driveC() / "Program Files (x86)/Steam/steamapps/appmanifest_1234.acf";
    // Rewrites the whole manifest with a new size, as Steam's own text format holds the number in
    // quotes.
    auto sizeOnDisk = [&](const std::string& bytes) {
        test::writeFile(manifest,
                        "\"AppState\"\n{\n\t\"appid\"\t\t\"1234\"\n\t\"SizeOnDisk\"\t\t\"" + bytes + "\"\n}\n");
    };
    sizeOnDisk("4096");
    std::unique_ptr<GameItem> game = item();
    // Checked before any event is processed: the size is already there after construction, without
    // waiting for the scan.
    EXPECT_EQ(game->gameBytes(), 4096);
    EXPECT_EQ(game->lastKnownGameBytes(), 4096);
    QSignalSpy sized(game.get(), &GameItem::containerBytesChanged);
    // Lets the first scan finish here. Otherwise its signal could arrive during the last wait of
    // this test and look like a second scan.
    ASSERT_TRUE(sized.wait(10000));
    // The scan's result leaves a Steam game's size alone.
    EXPECT_EQ(game->gameBytes(), 4096);

    sizeOnDisk("8192");
    // The unforced call comes within 300 s, so it starts no scan, yet it still reads the manifest
    // again and finds 8192.
    game->refreshDiskUsage(false);
    EXPECT_EQ(game->gameBytes(), 8192);
    EXPECT_EQ(game->lastKnownGameBytes(), 8192);
    // A size of 0 is shown but never remembered.
    sizeOnDisk("0");
    game->refreshDiskUsage(false);
    EXPECT_EQ(game->gameBytes(), 0);
    // The last known size keeps 8192, so a manifest that says 0 for a while does not wipe out a
    // useful figure.
    EXPECT_EQ(game->lastKnownGameBytes(), 8192);
    // Neither unforced refresh led to a new scan; the changed sizes came from the manifest alone.
    EXPECT_FALSE(sized.wait(500));
}

}  // namespace
}  // namespace klt
