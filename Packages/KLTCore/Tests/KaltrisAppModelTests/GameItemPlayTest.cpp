// Play through a real launcher whose world is scripted in virtual time: the
// store start brings the game up, the game runs, exits and comes back, and the
// shutdown can be held at a gate. The game's process is this test process, so
// the session monitor measures something real.
#include "GameItemActionsFixture.h"

#include "KaltrisApp/Model/GameDefaults.h"
#include "Platform/Cancellation.h"

#include <gmock/gmock.h>
#include <unistd.h>
#include <QTest>

#include <atomic>
#include <limits>
#include <thread>

namespace klt {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The game's runs in virtual seconds after the store start: [from, until).
// Steam runs from its start until it is stopped or killed.
struct GameRun {
    double from;
    double until;
};

class PlayWorld {
public:
    explicit PlayWorld(std::vector<GameRun> runs, std::shared_ptr<test::Calls> calls)
        : runs_(std::move(runs)), calls_(std::move(calls)) {}

    test::Gate shutdown;  // the shutdown's wait for the prefix to go idle
    bool storeEndsAtOnce = false;
    bool holdShutdown = false;

    Launcher::Services services(const std::shared_ptr<PlayWorld>& self) {
        Launcher::Services s;
        s.memoryCheck = [] { return SystemCheck::Report{}; };
        s.prepareLaunch = [](std::stop_token) {
            LaunchPlan plan;
            plan.engine = {"wine@9", "/opt/wine"};
            plan.gameProcess = "game.exe";
            plan.storeCommand = {"C:\\Steam\\steam.exe", "-applaunch", "1234"};
            return plan;
        };
        s.restartStoreIfEnvironmentChanged = [](const LaunchPlan&, std::stop_token) {};
        s.isStoreRunning = [] { return false; };
        s.spawnStore = [self](const LaunchPlan&, const std::vector<std::string>&, const std::filesystem::path&) {
            self->calls_->add("spawnStore");
            self->storeRuns_ = !self->storeEndsAtOnce;
        };
        s.spawnDialogHelper = [](const LaunchPlan&, const std::filesystem::path&) {};
        s.waitForIdle = [self](std::chrono::seconds, std::stop_token stop) {
            self->calls_->add("waitForIdle");
            if (self->holdShutdown)
                self->shutdown.wait(stop);
        };
        s.killAll = [self](std::stop_token) {
            self->calls_->add("launcher killAll");
            self->storeRuns_ = false;
        };
        s.stopSteam = [self](const LaunchPlan&, std::stop_token) { self->storeRuns_ = false; };
        s.isBattleNetReady = [](Date) { return false; };
        s.processes = [self] {
            std::vector<ProcessScanner::Info> infos;
            if (self->storeRuns_)
                infos.push_back({1, {"C:\\Steam\\steam.exe"}, {}});
            if (std::optional<pid_t> game = self->game())
                infos.push_back({*game, {"C:\\Game\\game.exe"}, {}});
            return infos;
        };
        s.isAlive = [self](pid_t pid) { return self->game() == pid; };
        s.now = [self] { return Date{1'000'000 + self->t_.load()}; };
        s.sleep = [self](Date::Span span, const std::stop_token& stop) {
            checkCancelled(stop);
            std::this_thread::sleep_for(1ms);
            self->t_ = self->t_.load() + span.count();
        };
        return s;
    }

private:
    // The process of the current run: this test process, then its parent,
    // taking turns, so that a comeback is a new process.
    std::optional<pid_t> game() const {
        double t = t_.load();
        for (std::size_t run = 0; run < runs_.size(); ++run)
            if (runs_[run].from <= t && t < runs_[run].until)
                return run % 2 == 0 ? getpid() : getppid();
        return std::nullopt;
    }

    std::vector<GameRun> runs_;
    std::shared_ptr<test::Calls> calls_;
    std::atomic<double> t_{0};
    std::atomic<bool> storeRuns_{false};
};

class GameItemPlayTest : public test::GameItemActionsFixture {
protected:
    // A launcher per play on the world's services, counted.
    std::shared_ptr<PlayWorld> script(std::vector<GameRun> runs) {
        auto world = std::make_shared<PlayWorld>(std::move(runs), calls);
        services.makeLauncher = [world, calls = calls](GameSession session) {
            calls->add("launcher");
            return std::make_shared<Launcher>(std::move(session), world->services(world));
        };
        makeItem(recipe());
        return world;
    }
};

TEST_F(GameItemPlayTest, FollowsTheLauncherThroughEveryStateAndStoresTheSummary) {
    script({{2, 70}, {72, 140}});
    item->setCurrentCPU(55);
    item->play();
    EXPECT_EQ(model->memoryWarnings(), std::vector<std::string>{"Wenig Speicher frei"});
    ASSERT_TRUE(test::waitFor([&] { return std::holds_alternative<GamePhase::Running>(item->phase()); }));
    item->play();  // pressing "Spielen" while the game runs does nothing
    waitUntilIdle();

    EXPECT_THAT(phases, ElementsAre("launching: Wird vorbereitet …", "launching: Steam startet …",
                                    "launching: Warte auf Sternenfall – ggf. bei Steam anmelden", "running", "stopping",
                                    "running", "stopping", "notInstalled"));
    const std::vector<std::string> made = calls->all();
    EXPECT_EQ(std::count(made.begin(), made.end(), "launcher"), 1);
    EXPECT_EQ(item->launcher(), nullptr);
    // Samples every 30 virtual seconds measured this process.
    EXPECT_GT(item->currentFootprintMB(), 0);
    EXPECT_GE(item->sessionMaxFootprintMB(), item->currentFootprintMB());
    ASSERT_TRUE(item->lastSession());
    const SessionSummary& summary = *item->lastSession();
    EXPECT_EQ(summary.minutes, 0);  // real time, not the script's
    EXPECT_EQ(summary.maxFootprintMB, item->sessionMaxFootprintMB());
    EXPECT_EQ(summary.warnings, 0);
    EXPECT_EQ(std::filesystem::path(summary.folder).parent_path(), item->layout().logs());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(summary.folder) / "metrics.csv"));
    EXPECT_EQ(GameDefaults::lastSession(*GameDefaults::userDefaults(), "sternenfall"), summary);
}

// A summary that cannot be encoded is kept in memory only; the end of the
// play runs on: the phase is recomputed and the item is idle again.
TEST_F(GameItemPlayTest, ASummaryThatCannotBeEncodedIsNotStored) {
    script({{2, 70}});
    item->play();
    ASSERT_TRUE(test::waitFor([&] { return std::holds_alternative<GamePhase::Running>(item->phase()); }));
    item->setSessionMaxFootprintMB(std::numeric_limits<double>::infinity());
    waitUntilIdle();

    EXPECT_EQ(GamePhase::name(item->phase()), "notInstalled");
    EXPECT_EQ(item->launcher(), nullptr);
    ASSERT_TRUE(item->lastSession());
    EXPECT_EQ(item->lastSession()->maxFootprintMB, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(GameDefaults::userDefaults()->contains("game.sternenfall.lastSession"));
}

TEST_F(GameItemPlayTest, FailedLaunchShowsTheErrorAndKeepsTheLastSession) {
    std::shared_ptr<PlayWorld> world = script({});
    world->storeEndsAtOnce = true;  // the game never appears and no process is left
    item->play();
    waitUntilIdle();

    EXPECT_EQ(item->phase(), GameItem::Phase(GamePhase::Failed{"Store wurde beendet, bevor das Spiel startete"}));
    EXPECT_EQ(item->logLines().back(), "Fehler: Store wurde beendet, bevor das Spiel startete");
    EXPECT_FALSE(item->lastSession());
    EXPECT_EQ(item->launcher(), nullptr);
}

// The forced stop asks the launcher to stop and kills the prefix beside it;
// the play keeps the busy state and the phase until its shutdown has ended,
// so nothing can start a second launch or another action meanwhile.
TEST_F(GameItemPlayTest, ForcedStopDuringPlayLeavesBusyStateAndPhaseToThePlay) {
    std::shared_ptr<PlayWorld> world = script({{2, 1e9}});
    world->holdShutdown = true;
    item->play();
    ASSERT_TRUE(test::waitFor([&] { return std::holds_alternative<GamePhase::Running>(item->phase()); }));

    item->forceStop();
    ASSERT_TRUE(test::waitFor([&] { return calls->contains("killAll") && calls->contains("waitForIdle"); }));
    QTest::qWait(100);  // the forced stop's end has been handled
    EXPECT_TRUE(item->busyFromApp());
    EXPECT_EQ(GamePhase::name(item->phase()), "stopping");
    item->play();
    item->setup(std::nullopt);
    item->uninstall(false);
    EXPECT_EQ(GamePhase::name(item->phase()), "stopping");

    world->shutdown.open();
    waitUntilIdle();
    const std::vector<std::string> made = calls->all();
    EXPECT_EQ(std::count(made.begin(), made.end(), "launcher"), 1);
    EXPECT_FALSE(calls->contains("setup"));
    EXPECT_FALSE(calls->contains("uninstall files"));
    EXPECT_EQ(GamePhase::name(item->phase()), "notInstalled");
    EXPECT_TRUE(item->lastSession());
}

// The model owns its background work: when it goes, a kill still running is
// asked to stop and waited for, so nothing outlives the model.
TEST_F(GameItemPlayTest, TheModelStopsAndWaitsForAKillWhenItGoes) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    services.killAll = [ended](const GameSession&, std::stop_token stop) {
        test::Gate never;
        never.wait(stop);
        *ended = true;
    };
    makeItem(recipe());
    item->forceStop();
    model.reset();
    EXPECT_TRUE(*ended);
}

TEST_F(GameItemPlayTest, ForcedStopWithNothingRunningKillsThePrefixAndRecomputesThePhase) {
    makeItem(recipe());
    item->forceStop();
    EXPECT_TRUE(item->busyFromApp());
    EXPECT_EQ(GamePhase::name(item->phase()), "stopping");
    waitUntilIdle();
    EXPECT_THAT(calls->all(), ElementsAre("killAll"));
    EXPECT_THAT(phases, ElementsAre("stopping", "notInstalled"));
}

}  // namespace
}  // namespace klt
