/*
 * Builds GameItem objects over scripted install states and processes, then checks the phase,
 * sizes, progress and last session they arrive at and the signals they send. The fixture holds the
 * scripted state by game id, and makeItem binds a decoded recipe to the test's one AppModel. What
 * is scripted before makeItem shows in the item's first phase. Later changes reach the item
 * through update, which leaves a busy phase alone, or through pollRunning, which reports its end
 * by callback.
 */
#include "KaltrisApp/Model/GameItem.h"

#include "KLTFoundation/JSONCoding.h"
#include "KaltrisApp/Model/GameDefaults.h"
#include "KaltrisAppModelTests/AppModelFixture.h"
#include "RecipeEngine/Journal.h"

#include <gmock/gmock.h>

namespace klt {
namespace {

using namespace GamePhase;

// The leading comma lets the fragment be spliced in behind the recipe's other fields. Two steps
// are needed to tell a half-done setup from a finished one.
const char* const twoSetupSteps =
    R"(, "setup": [{"op": "store.installGame"}, {"op": "symlink", "target": "a", "link": "b"}])";

class GameItemTest : public test::AppModelFixture {
protected:
    // Member initializers run before this body, so model already exists when the catalog is
    // cached.
    GameItemTest() { cacheCatalog({}); }

    std::unique_ptr<GameItem> makeItem(const test::RecipeText& text) {
        return std::make_unique<GameItem>(JSONCoding::decode<Recipe>(text.json()), entry(text), model.get());
    }

    // Saves a journal that holds the keys of the first steps actions. The index is unchecked, so
    // steps must not exceed recipe.setup.size(), and the call must come before makeItem for the
    // first phase to take it into account.
    void markSetupDone(const Recipe& recipe, std::size_t steps) {
        Journal journal;
        for (std::size_t i = 0; i < steps; ++i)
            journal.markDone(Journal::key(recipe.id, "setup", recipe.setup[i]));
        journal.save(root.game(recipe.id).journal());
    }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(GameItemTest, PhaseFollowsRecipeProcessSetupAndStore) {
    const Stores::InstallState installed{true, std::nullopt, std::nullopt, std::string("T7")};
    // The third field names the library that is offline, the fourth the storage. The progress of
    // 0.2 is there to be dropped: the offline case expects none.
    const Stores::InstallState offline{false, 0.2, std::string("T7"), std::string("T7")};
    const Stores::InstallState downloading{false, 0.3};
    struct Case {
        std::string extra;
        bool running;
        std::size_t stepsDone;
        Stores::InstallState state;
        GameItem::Phase phase;
        std::optional<std::string> storageName;
        std::optional<double> progress;
    };
    // The order of the rules shows where two could apply: the unsupported format wins over a
    // running process, and the running process over a setup with one of two steps done. A storage
    // name appears only in the cases that get as far as the store, so NeedsSetup has none although
    // the state names T7. Missing capabilities are listed sorted, a.cap before z.cap.
    const Case cases[] = {
        {R"(, "schemaVersion": 2)", true, 0, installed, NeedsAppUpdate{"Spielpaket-Format 2 ist zu neu"}, {}, {}},
        {R"(, "minAppVersion": "0.2", "requiredCapabilities": ["z.cap", "a.cap"])",
         false,
         0,
         installed,
         NeedsAppUpdate{"Braucht Kaltris 0.2 (a.cap, z.cap)"},
         {},
         {}},
        {twoSetupSteps, true, 1, installed, Running{}, {}, {}},
        {twoSetupSteps, false, 1, installed, NeedsSetup{}, {}, {}},
        {twoSetupSteps, false, 2, installed, Ready{}, "T7", {}},
        {"", false, 0, installed, Ready{}, "T7", {}},
        {"", false, 0, offline, LibraryOffline{"T7"}, "T7", {}},
        {"", false, 0, downloading, NotInstalled{}, {}, 0.3},
    };
    int n = 0;
    for (const Case& c : cases) {
        const test::RecipeText text{.id = "game" + std::to_string(++n), .extra = c.extra};
        const Recipe recipe = JSONCoding::decode<Recipe>(text.json());
        if (c.stepsDone > 0)
            markSetupDone(recipe, c.stepsDone);
        setState(text.id, c.state);
        setRunning(text.id, "game.exe", c.running);
        auto item = makeItem(text);
        EXPECT_EQ(item->phase(), c.phase) << n;
        EXPECT_EQ(item->storageName(), c.storageName) << n;
        EXPECT_EQ(item->downloadProgress(), c.progress) << n;
    }
}

TEST_F(GameItemTest, TheNewerOfTheStoredAndTheSessionOnDiskIsTheLastSession) {
    const std::string metrics = "zeit,minute,footprint_mb,cpu_pct,swapins\n1,0,100,10,0\n2,1,300,20,0\n3,2,200,30,0\n";
    // This name lacks the T and Z of the launcher's own folder names, so the session's start is
    // not read from it but is the folder's creation time, or now. That lies between older, a day
    // back, and newer, a day ahead.
    const std::filesystem::path folder = root.game("game").logs() / "session-2026-12-19-10-00-00";
    test::writeFile(folder / "metrics.csv", metrics);
    const SessionSummary older{Date::now() - Date::Span(86400), 90, 1000, 5, 0, "/old"};
    const SessionSummary newer{Date::now() + Date::Span(86400), 90, 1000, 5, 0, "/new"};
    QSettings defaults("Kaltris", "Kaltris");

    GameDefaults::setLastSession(defaults, "game", older);
    defaults.sync();
    auto fromDisk = makeItem({});
    ASSERT_TRUE(fromDisk->lastSession());
    EXPECT_EQ(fromDisk->lastSession()->folder, folder.string());
    EXPECT_EQ(fromDisk->lastSession()->minutes, 2);
    EXPECT_EQ(fromDisk->lastSession()->maxFootprintMB, 300);
    // Only in memory: the stored one stays as it was.
    EXPECT_EQ(GameDefaults::lastSession(defaults, "game"), older);

    GameDefaults::setLastSession(defaults, "game", newer);
    defaults.sync();
    EXPECT_EQ(makeItem({})->lastSession(), newer);
}

TEST_F(GameItemTest, UpdateRecomputesOnlyOutsideBusyPhases) {
    setState("game", {true});
    auto item = makeItem({});
    ASSERT_EQ(item->phase(), GameItem::Phase(Ready{}));
    QSignalSpy recipe(item.get(), &GameItem::recipeChanged);
    QSignalSpy entryChanged(item.get(), &GameItem::entryChanged);

    // The store now says not installed, which a recomputation would turn into NotInstalled.
    // Launching is busy and must survive the update; Failed below is not busy and gives way.
    setState("game", {false});
    item->setPhase(Launching{"Spiel startet …"});
    item->update(item->recipe(), std::nullopt);
    EXPECT_EQ(item->phase(), GameItem::Phase(Launching{"Spiel startet …"}));
    EXPECT_EQ(recipe.count(), 1);  // an equal recipe still notifies
    EXPECT_EQ(entryChanged.count(), 0);

    item->setPhase(Failed{"kaputt"});
    item->update(item->recipe(), entry({}));
    EXPECT_EQ(item->phase(), GameItem::Phase(NotInstalled{}));
    EXPECT_EQ(entryChanged.count(), 1);
}

TEST_F(GameItemTest, NotifiesOnlyChangedValues) {
    auto item = makeItem({});
    QSignalSpy phase(item.get(), &GameItem::phaseChanged);
    QSignalSpy bytes(item.get(), &GameItem::gameBytesChanged);
    QSignalSpy progress(item.get(), &GameItem::downloadProgressChanged);
    item->setPhase(SettingUp{"Lade Engine wine@9 …"});
    item->setPhase(SettingUp{"Lade Engine wine@9 …"});
    item->setPhase(SettingUp{"Lade dxvk …"});
    // The same text in another kind of phase is still a change, so three of the four calls notify.
    item->setPhase(Failed{"Lade dxvk …"});
    EXPECT_EQ(phase.count(), 3);
    // Zero is a known size and differs from an unknown one: the first 0 and the return to nullopt
    // notify, the repeated 0 does not.
    item->setGameBytes(0);
    item->setGameBytes(0);
    item->setGameBytes(std::nullopt);
    EXPECT_EQ(bytes.count(), 2);
    item->setDownloadProgress(std::nullopt);
    EXPECT_EQ(progress.count(), 0);
}

TEST_F(GameItemTest, SinglePollFollowsTheStoreAndTheDrive) {
    setState("game", {false, 0.4});
    auto item = makeItem({});
    ASSERT_EQ(item->phase(), GameItem::Phase(NotInstalled{}));
    QSignalSpy phase(item.get(), &GameItem::phaseChanged);
    // The callback writes to a local by reference, so the lambda must not return before it has
    // run. A failed ASSERT leaves only this lambda, not the test.
    auto poll = [&] {
        bool done = false;
        item->pollRunning([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    };

    setState("game", {false, 0.5});
    poll();
    EXPECT_EQ(item->downloadProgress(), 0.5);
    EXPECT_EQ(phase.count(), 0);

    setState("game", {false, std::nullopt, std::string("T7"), std::string("T7")});
    poll();
    EXPECT_EQ(item->phase(), GameItem::Phase(LibraryOffline{"T7"}));
    EXPECT_EQ(item->downloadProgress(), std::nullopt);

    setState("game", {true, std::nullopt, std::nullopt, std::string("T7")});
    poll();
    EXPECT_EQ(item->phase(), GameItem::Phase(Ready{}));

    // While an action runs the poll looks nothing up.
    item->setBusyFromApp(true);
    scans = 0;
    storeQueries = 0;
    // A running process would move a Ready item on if the poll looked. With the counters at zero,
    // the check below sees the lookups of this one poll alone.
    setRunning("game", "game.exe", true);
    poll();
    EXPECT_EQ(scans + storeQueries, 0);
    EXPECT_EQ(item->phase(), GameItem::Phase(Ready{}));
}

TEST_F(GameItemTest, StandardDPIFollowsTheChosenElseTheDefaultPreset) {
    const std::string presets = R"(, "displayPresets": [
        {"id": "sharp", "title": {}, "retina": true, "resolution": "native", "logPixels": 192},
        {"id": "plain", "title": {}, "retina": false, "resolution": "native", "default": true}])";
    // An id that is unknown or empty falls back to the preset marked as default, here plain,
    // although sharp comes first in the list. Only sharp sets logPixels, so it alone gives false.
    const std::pair<std::string, bool> cases[] = {{"sharp", false}, {"plain", true}, {"gone", true}, {"", true}};
    auto item = makeItem({.extra = presets});
    for (const auto& [chosen, standard] : cases) {
        item->setDisplayPresetID(chosen);
        EXPECT_EQ(item->usesStandardDPI(), standard) << chosen;
    }
    auto sharpDefault = makeItem({.id = "other", .extra = R"(, "displayPresets": [
        {"id": "sharp", "title": {}, "retina": true, "resolution": "native", "logPixels": 192}])"});
    sharpDefault->setDisplayPresetID("gone");
    EXPECT_FALSE(sharpDefault->usesStandardDPI());
    EXPECT_TRUE(makeItem({.id = "bare"})->usesStandardDPI());
}

TEST_F(GameItemTest, DisplaySizePrefersTheMeasuredThenTheRememberedSize) {
    using Size = GameItem::DisplaySize;
    struct Case {
        std::optional<int64_t> gameBytes;
        std::optional<int64_t> remembered;
        std::string extra;
        std::optional<Size> expected;
    };
    const std::string sized =
        R"(, "store": {"kind": "steam", "appId": "1", "installFolder": "G", "executable": "g.exe", "installSize": 5000})";
    // The flag in Size is true when the number was not measured. A measured 0 counts as no
    // measurement, so the second case falls through to the recipe's 5000, while a remembered 6000
    // comes before that 5000.
    const Case cases[] = {
        {7000, 6000, sized, Size{7000, false}},
        {0, std::nullopt, sized, Size{5000, true}},
        {std::nullopt, 6000, sized, Size{6000, true}},
        {std::nullopt, 0, sized, std::nullopt},  // a remembered 0 hides the recipe's size
        {std::nullopt, std::nullopt, "", std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto item = makeItem({.id = "game" + std::to_string(++n), .extra = c.extra});
        item->setGameBytes(c.gameBytes);
        item->setLastKnownGameBytes(c.remembered);
        EXPECT_EQ(item->displaySize(), c.expected) << n;
    }
}

}  // namespace
}  // namespace klt
