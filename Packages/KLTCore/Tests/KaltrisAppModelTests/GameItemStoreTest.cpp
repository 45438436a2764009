// Opening the store, moving with the progress text, uninstalling, against the
// stand-in session layer.
#include "GameItemActionsFixture.h"

#include "Platform/Cancellation.h"

#include <gmock/gmock.h>
#include <QTest>

#include <thread>

namespace klt {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Checks opening the store, moving and uninstalling through the item's phases, log lines and
// recorded service calls. Opening the store leaves the phase and the busy state alone, so its
// tests wait for a log line. Moves and uninstalls hold the busy state until they end, so theirs
// wait for idle. A test that replaces a service makes the item again before acting on it. This
// library is the external target of the moves; passing no library means moving to this computer.
const ExternalLibrary library{"ext-1", "T7", "/media/t7/Kaltris", std::nullopt, "d"};

class GameItemStoreTest : public test::GameItemActionsFixture {
protected:
    // Gives tests that keep the default services a ready item.
    GameItemStoreTest() { makeItem(recipe()); }
};

TEST_F(GameItemStoreTest, OpensTheStoreAndPreparesThePrefixOnlyWhenTheStoreIsNotRunning) {
    for (bool running : {false, true}) {
        // With false the prefix has to be prepared before the spawn; with true a plan alone is
        // enough.
        services.isStoreRunning = [running](const GameSession&) { return running; };
        makeItem(recipe());
        item->setPhase(GamePhase::Ready{});
        item->openStore();
        // The action never shows as busy, so the log line is the sign that it has finished.
        ASSERT_TRUE(test::waitFor([&] { return item->logLines().size() == size_t{1}; }));
        EXPECT_EQ(item->logLines().back(), "Steam geöffnet.");
        EXPECT_FALSE(item->busyFromApp());
        EXPECT_THAT(phases, ElementsAre("ready"));
    }
    // The call list runs on across both rounds: the first two entries belong to the stopped store,
    // the last two to the running one. The phases, in contrast, start anew with each item.
    EXPECT_THAT(calls->all(), ElementsAre("prepareLaunch", "spawn steam://open/main > steam.log", "plan",
                                          "spawn steam://open/main > steam.log"));
}

TEST_F(GameItemStoreTest, FailedStoreOpeningOnlyLogs) {
    // Throws whichever way the plan is asked for. The error must reach the log only, since a store
    // that fails to open says nothing about whether the game is ready.
    services.storePlan = [](const GameSession&, bool, std::stop_token) -> LaunchPlan {
        throw GameSession::SessionError("Engine wine@9 ist nicht installiert");
    };
    makeItem(recipe());
    item->setPhase(GamePhase::Ready{});
    item->openStore();
    ASSERT_TRUE(test::waitFor([&] { return item->logLines().size() == size_t{1}; }));
    EXPECT_EQ(item->logLines().back(), "Fehler: Engine wine@9 ist nicht installiert");
    EXPECT_EQ(item->phase(), GameItem::Phase(GamePhase::Ready{}));
}

TEST_F(GameItemStoreTest, MoveShowsItsProgressAndIgnoresReportsAfterItsEnd) {
    // Carries the progress callback out of the service, so that the test can call it after the
    // move has ended.
    auto late = std::make_shared<MoveProgressCallback>();
    services.moveGame = [late](const GameSession&, const std::optional<ExternalLibrary>&,
                               const MoveProgressCallback& progress, std::stop_token) {
        progress({0, 1'000'000'000});
        // Puts measurable time between the reports. 500,000,000 bytes in at least 0.9 s is at most
        // about 555 million bytes a second; the real figure varies, so the pattern below accepts
        // any whole number.
        std::this_thread::sleep_for(900ms);
        progress({500'000'000, 1'000'000'000});
        *late = progress;
    };
    makeItem(recipe());
    item->setPhase(GamePhase::Failed{"vorher"});
    item->move(std::nullopt);
    EXPECT_EQ(item->activityTitle(), "Wird verschoben");
    waitUntilIdle();

    // Asserted, because the lines below index into the list. The five are the failed phase set
    // above, the move's start, 0 %, 50 % and the recomputed phase.
    ASSERT_EQ(phases.size(), 5u);
    EXPECT_EQ(phases[1], "settingUp: Wird auf diesen Computer verschoben …");
    EXPECT_EQ(phases[2], "settingUp: Wird auf diesen Computer verschoben … 0 %");
    EXPECT_THAT(phases[3], MatchesRegex("settingUp: Wird auf diesen Computer verschoben … 50 % · [0-9]+ MB/s"));
    EXPECT_EQ(phases[4], "notInstalled");
    EXPECT_EQ(item->logLines().back(), "Verschoben auf diesen Computer.");
    EXPECT_EQ(item->activityTitle(), std::nullopt);

    (*late)({1'000'000'000, 1'000'000'000});
    QTest::qWait(50);
    EXPECT_EQ(phases.size(), 5u);
}

TEST_F(GameItemStoreTest, MoveFailureAndGuards) {
    services.moveGame = [](const GameSession&, const std::optional<ExternalLibrary>&, const MoveProgressCallback&,
                           std::stop_token) { throw Error("Zu wenig Platz auf T7"); };
    makeItem(recipe("ubisoft"));
    item->setPhase(GamePhase::Ready{});
    item->move(library);  // only Steam and Battle.net games move
    makeItem(recipe("battlenet"));
    item->setPhase(GamePhase::NotInstalled{});
    item->move(library);  // only from ready or failed
    EXPECT_FALSE(item->busyFromApp());

    // The same Battle.net item that was just refused now moves; only its phase differs. The
    // refused calls left no trace in the phases checked below.
    item->setPhase(GamePhase::Ready{});
    item->move(library);
    waitUntilIdle();
    EXPECT_THAT(phases, ElementsAre("ready", "settingUp: Wird auf T7 verschoben …", "failed: Zu wenig Platz auf T7"));
    EXPECT_EQ(item->logLines().back(), "Fehler beim Verschieben: Zu wenig Platz auf T7");
    EXPECT_EQ(item->activityTitle(), std::nullopt);
}

TEST_F(GameItemStoreTest, SpaceRefusalShowsTheFiguresInTheUsersNumberFormat) {
    services.moveGame = [](const GameSession&, const std::optional<ExternalLibrary>&, const MoveProgressCallback&,
                           std::stop_token) {
        // Keeps the real system but fixes the free space at 1.4 GB, so the result does not depend
        // on the disk. The message asks for 3,6 GB for 2.5 GB of data, so checkSpace demands 1.1
        // GB on top of the size.
        MoveSystem tight = MoveSystem::real();
        tight.freeBytes = [](const std::filesystem::path&) { return std::optional<int64_t>(1'400'000'000); };
        LinkedFolderMover::checkSpace(2'500'000'000, "/media/t7", tight);
    };
    // Holds the current default locale. The default is process-wide, so it is put back once the
    // move has ended and its message has been formatted with the German decimal comma.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    makeItem(recipe("battlenet"));
    item->setPhase(GamePhase::Ready{});
    item->move(library);
    waitUntilIdle();
    QLocale::setDefault(before);
    EXPECT_EQ(item->phase(), GameItem::Phase(GamePhase::Failed{"Zu wenig Platz am Ziel: 3,6 GB nötig, 1,4 GB frei"}));
    EXPECT_EQ(item->logLines().back(), "Fehler beim Verschieben: Zu wenig Platz am Ziel: 3,6 GB nötig, 1,4 GB frei");
}

// The forced stop asks the move to stop and kills the prefix; the move keeps
// the busy state and its phase until it has ended, so no uninstall can delete
// the files it still copies.
TEST_F(GameItemStoreTest, ForcedStopDuringAMoveLeavesBusyStateAndPhaseToTheMove) {
    // Holds the move between being asked to stop and really ending, which is the span this test
    // looks at.
    auto finish = std::make_shared<test::Gate>();
    services.moveGame = [calls = calls, finish](const GameSession&, const std::optional<ExternalLibrary>&,
                                                const MoveProgressCallback& progress, std::stop_token stop) {
        progress({0, 100});
        test::Gate never;
        // Nobody opens this gate, so the wait ends only through the stop request.
        never.wait(stop);
        calls->add("move asked to stop");
        // The empty token can never be stopped, so only the test's open() lets the move go on.
        // After that checkCancelled throws, which yields the "Abgebrochen" failure.
        finish->wait({});
        checkCancelled(stop);
    };
    makeItem(recipe());
    item->setPhase(GamePhase::Ready{});
    item->move(library);
    // Stops only once the move is under way and has reported, so the phase to be kept is known.
    ASSERT_TRUE(test::waitFor([&] { return phases.back() == std::string("settingUp: Wird auf T7 verschoben … 0 %"); }));

    item->forceStop();
    ASSERT_TRUE(test::waitFor([&] { return calls->contains("killAll") && calls->contains("move asked to stop"); }));
    // Lets the event loop handle the end of the kill, which must not clear the busy state while
    // the move is held.
    QTest::qWait(100);
    EXPECT_TRUE(item->busyFromApp());
    EXPECT_EQ(phases.back(), "settingUp: Wird auf T7 verschoben … 0 %");
    EXPECT_EQ(item->activityTitle(), "Wird verschoben");
    // Both calls must be ignored, as the item is still busy; the missing "uninstall all" entry
    // confirms it for the first.
    item->uninstall(true);
    item->move(std::nullopt);

    finish->open();
    waitUntilIdle();
    EXPECT_FALSE(calls->contains("uninstall all"));
    EXPECT_EQ(item->phase(), GameItem::Phase(GamePhase::Failed{"Abgebrochen"}));
    EXPECT_EQ(item->logLines().back(), "Fehler beim Verschieben: Abgebrochen");
    EXPECT_EQ(item->activityTitle(), std::nullopt);
}

TEST_F(GameItemStoreTest, UninstallsFilesOrTheWholeContainer) {
    struct Case {
        bool removeContainer;
        std::string phase;
        std::string call;
        std::string line;
        // Removing only the files keeps the known size of 5, while removing the container clears
        // it.
        std::optional<int64_t> containerBytesAtTheEnd;
    };
    for (const Case& c :
         {Case{false, "settingUp: Wird deinstalliert …", "uninstall files", "Spieldateien gelöscht.", 5},
          Case{true, "settingUp: Wird vollständig entfernt …", "uninstall all", "Spiel und Container entfernt.",
               std::nullopt}}) {
        makeItem(recipe());
        // The first container scan of the new item has answered.
        ASSERT_TRUE(test::waitFor([&] { return item->containerBytes().has_value(); }));
        // Uninstalling is also allowed while the external library is offline. The sizes are set
        // after the first scan, whose late answer could otherwise replace the 5.
        item->setPhase(GamePhase::LibraryOffline{"T7"});
        item->setGameBytes(7);
        item->setContainerBytes(5);
        // The outer optional stays empty until notInstalled has been seen; the inner one is the
        // size at that moment. A cleared size is thus distinct from a phase that never came.
        std::optional<std::optional<int64_t>> containerBytes;
        // The container's size when the phase is recomputed, before the forced disk scan answers.
        QObject::connect(item.get(), &GameItem::phaseChanged, [&] {
            if (std::holds_alternative<GamePhase::NotInstalled>(item->phase()))
                containerBytes = item->containerBytes();
        });
        item->uninstall(c.removeContainer);
        EXPECT_EQ(item->activityTitle(), "Wird deinstalliert");
        waitUntilIdle();
        EXPECT_THAT(phases, ElementsAre("libraryOffline: T7", c.phase, "notInstalled")) << c.call;
        EXPECT_TRUE(calls->contains(c.call));
        EXPECT_EQ(item->logLines().back(), c.line);
        EXPECT_EQ(item->gameBytes(), std::nullopt);
        EXPECT_EQ(containerBytes, std::optional<std::optional<int64_t>>(c.containerBytesAtTheEnd)) << c.call;
        EXPECT_EQ(item->activityTitle(), std::nullopt);
    }
}

TEST_F(GameItemStoreTest, FailedUninstallShowsTheError) {
    // The exception becomes the failed phase, and the log line gets the prefix of the uninstall
    // action.
    services.uninstall = [](const GameSession&, bool, std::stop_token) {
        throw GameSession::SessionError("Sternenfall läuft noch");
    };
    makeItem(recipe());
    item->setPhase(GamePhase::Ready{});
    item->uninstall(false);
    waitUntilIdle();
    EXPECT_EQ(item->phase(), GameItem::Phase(GamePhase::Failed{"Sternenfall läuft noch"}));
    EXPECT_EQ(item->logLines().back(), "Fehler beim Deinstallieren: Sternenfall läuft noch");
}

}  // namespace
}  // namespace klt
