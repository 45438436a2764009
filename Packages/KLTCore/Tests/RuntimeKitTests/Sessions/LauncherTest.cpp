/*
 * Drives a launcher through whole sessions, from preparation and store start to the game's exit
 * and the clean-up. Most runs are scripted: a table of processes lives over virtual time, the
 * launcher's outside calls are replaced by recording functions, and its sleep moves the clock, so
 * minutes pass at once. States, log lines and calls land in one list with their virtual second,
 * which is compared in order with a list put together by small helpers. The later tests use real
 * child processes and real time for what a script cannot show: measuring, waking from a wait, and
 * stopping during slow pattern matching.
 */
#include "RuntimeKit/Sessions/Launcher.h"

#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/Text.h"
#include "Platform/Cancellation.h"
#include "Platform/ChildProcess.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <fstream>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Events = std::vector<std::string>;

// The virtual start of every scripted run: 2001-09-09T01:46:40Z.
constexpr double start = 1'000'000'000;
// Far beyond the end of any scripted run, so such a process ends only when something in the script
// ends it.
constexpr double forever = 1e9;
// The words of the test plan's store command joined by single spaces, the form in which a spawn is
// recorded. The two must be changed together.
const std::string storeCommand = "C:\\Store\\store.exe --launch 42";
const std::string battleNetOpen = "C:\\Program Files (x86)\\Battle.net\\Battle.net.exe";

// The defaults of the recipe text apply to the rest, among them the waits after the game's exit,
// which many cases then set to zero.
Recipe testRecipe() {
    test::RecipeText text;
    text.title = "Testspiel";
    text.gameProcess = "Game.exe";
    return JSONCoding::decode<Recipe>(text.json());
}

// Built by hand instead of by the planner, so a session depends on nothing but these values.
// Profile, preset and display size reappear in the start log line, and the plan's shell script is
// compared with the launch.sh that the session writes; each call must therefore return equal
// plans.
LaunchPlan testPlan() {
    LaunchPlan plan;
    plan.engine = {"wine@9", "/opt/wine"};
    plan.gameProcess = "Game.exe";
    plan.storeCommand = {"C:\\Store\\store.exe", "--launch", "42"};
    plan.graphicsProfile.id = "dxmt";
    plan.displayPreset.id = "native";
    plan.variables.set("display.width", "1920");
    plan.variables.set("display.height", "1080");
    return plan;
}

// One process of a scripted table: its first argument, alive from `from` until
// `until` (virtual seconds after the start).
struct Proc {
    // Unique within a table, since the launcher asks by this number whether a process still lives.
    pid_t pid;
    std::string program;
    double from = 0;
    // Exclusive: a process with from 4 and until 10 is there at 4 and gone at 10.
    double until = forever;
};

// The cases with this process in their table expect a Steam stop during the shutdown; those with
// the other launcher below go straight on to the clean-up.
const Proc steam{100, "C:\\Program Files (x86)\\Steam\\steam.exe"};
const Proc storeLauncher{101, "C:\\Launcher\\launcher.exe"};
const Proc battleNet{102, battleNetOpen};

// The file name has to match the plan's game process, as that is how the launcher recognises the
// game in the table.
Proc game(pid_t pid, double from, double until = forever) {
    return {pid, "C:\\Game\\Game.exe", from, until};
}

class World;

// A script and its expected outcome. The default functions do nothing, so a case states just what
// it changes.
struct Case {
    std::string name;
    std::vector<Proc> table;
    std::function<void(Recipe&)> recipe = [](Recipe&) {};
    std::function<void(Launcher&)> setup = [](Launcher&) {};
    bool storeRunning = false;
    std::function<bool(double)> battleNetReady = [](double) { return false; };
    // They run from within the scripted sleep, strictly after the time at which it begins, so an
    // entry at 0 would not run.
    std::map<double, std::function<void(World&)>> actions{};  // done when virtual time reaches them
    Events expected{};  // "<virtual second> <state or log line or call>"; {folder} stands for the session folder
    // When set, the run has to throw a launch error with this text, and the expected events end at
    // the point of failure.
    std::optional<std::string> error{};
};

// The scripted world a launcher runs against: a process table over virtual
// time, and every state, log line and outside call recorded with its time.
class World {
public:
    // The case is kept by reference and must outlive the world, while the table is copied, because
    // ending a process changes it.
    explicit World(const Case& c) : case_(c), table(c.table) {}

    // Fractions are cut off: something recorded at 0.5 appears under second 0.
    void record(const std::string& what) { events.push_back(std::to_string(static_cast<long long>(t)) + " " + what); }

    bool alive(const Proc& p) const { return p.from <= t && t < p.until; }

    // The functions capture this world by pointer, so it has to live as long as the launcher that
    // receives them.
    Launcher::Services services() {
        Launcher::Services s;
        s.memoryCheck = [] {
            return SystemCheck::Report{.memory = {32, 1.5, 4, std::nullopt}, .warnings = {"Wenig Speicher"}};
        };
        s.prepareLaunch = [](std::stop_token) { return testPlan(); };
        s.restartStoreIfEnvironmentChanged = [this](const LaunchPlan&, std::stop_token) { record("restartStore"); };
        s.isStoreRunning = [this] { return case_.storeRunning; };
        // The words are joined into one line so that opening the store and sending it the game can
        // be told apart in the list.
        s.spawnStore = [this](const LaunchPlan&, const std::vector<std::string>& command, const fs::path& log) {
            EXPECT_EQ(log.filename(), "wine.log");
            std::string words;
            for (const std::string& word : command)
                words += (words.empty() ? "" : " ") + word;
            record("spawn " + words);
        };
        s.spawnDialogHelper = [this](const LaunchPlan&, const fs::path&) { record("dialogHelper"); };
        s.waitForIdle = [this](std::chrono::seconds timeout, std::stop_token) {
            // The shutdown's idle wait is fixed at 3 s. The script throws without moving the
            // clock, which is why the lines after it carry the same second.
            EXPECT_EQ(timeout, 3s);
            record("waitForIdle");
            throw Error("Zeitüberschreitung");  // ignored by the shutdown
        };
        s.killAll = [this](std::stop_token) {
            record("killAll");
            endAll([](const Proc&) { return true; });
        };
        s.stopSteam = [this](const LaunchPlan&, std::stop_token) {
            // Ends Steam in the table too; otherwise it would still be listed among the leftovers
            // that follow.
            record("stopSteam");
            endAll([](const Proc& p) { return p.program == steam.program; });
        };
        s.isBattleNetReady = [this](Date since) {
            // The launcher asks for signs of readiness from two seconds before the run's start
            // onwards.
            EXPECT_EQ(since, Date{start - 2});
            return case_.battleNetReady(t);
        };
        // Built anew from the table at each call, so a process appears and vanishes as the clock
        // moves.
        s.processes = [this] {
            std::vector<ProcessScanner::Info> infos;
            for (const Proc& p : table)
                if (alive(p))
                    infos.push_back({p.pid, {p.program}, {}});
            return infos;
        };
        s.isAlive = [this](pid_t pid) {
            return std::any_of(table.begin(), table.end(), [&](const Proc& p) { return p.pid == pid && alive(p); });
        };
        s.now = [this] { return Date{start + t}; };
        // Moves the virtual clock instead of waiting. Each action due on the way runs at its own
        // time, then the clock goes to the end of the span. A stop requested at 3 during a sleep
        // from 2 to 4 is therefore noticed at 4. The check for cancellation comes first, so a
        // cancelled run throws here as it would in a real wait.
        s.sleep = [this](Date::Span span, const std::stop_token& stop) {
            checkCancelled(stop);
            double until = t + span.count();
            for (auto action = case_.actions.upper_bound(t); action != case_.actions.end() && action->first <= until;
                 ++action) {
                t = action->first;
                action->second(*this);
            }
            t = until;
        };
        return s;
    }

    // Setting the end to the current time is enough, as the end is exclusive: the process counts
    // as gone at once. Processes whose start lies ahead are left alone and still appear later.
    template <typename Which>
    void endAll(Which which) {
        for (Proc& p : table)
            if (which(p) && alive(p))
                p.until = t;
    }

    const Case& case_;
    std::vector<Proc> table;
    // Seconds since the start; moved only by the scripted sleep.
    double t = 0;
    Events events;
    // Set by the test once the launcher exists, which is after its services were taken from this
    // world. Actions that request a stop go through it.
    Launcher* launcher = nullptr;
    std::vector<SessionMonitor::Sample> samples;
};

// The opening events shared by the cases, all at second 0 because nothing sleeps before the wait
// for the game. The argument covers Battle.net, which is first opened without a game.
Events started(const std::string& spawn = storeCommand) {
    return {"0 preparing",
            "0 Speicher: 32 GB, Swap 1.5/4.0 GB belegt",
            "0 ⚠︎ Wenig Speicher",
            "0 Starte Testspiel – Profil dxmt, Anzeige native (1920×1080)",
            "0 startingStore",
            "0 restartStore",
            "0 spawn " + spawn,
            "0 waitingForGame"};
}

// Lets a case read as a chain of phases. It takes the left side by value and returns it, so the
// operands stay unchanged.
Events operator+(Events lhs, const Events& rhs) {
    lhs.insert(lhs.end(), rhs.begin(), rhs.end());
    return lhs;
}

// The placeholder for the folder is filled in by the test, since the path is not known when the
// cases are built.
Events found(int at, pid_t pid) {
    std::string t = std::to_string(at);
    return {t + " Game.exe läuft (PID " + std::to_string(pid) + "). Messwerte: {folder}/metrics.csv",
            t + " dialogHelper", t + " gameRunning"};
}

// The grace is the time allowed for a comeback, and the line appears even when it is 0.
Events exited(int at, pid_t pid, int grace) {
    std::string t = std::to_string(at);
    return {t + " Game.exe (PID " + std::to_string(pid) + ") beendet – warte bis zu " + std::to_string(grace) +
                " s auf Neustart …",
            t + " waitingForRelaunch"};
}

// The count starts at 1 with the first comeback, not with the first run.
Events cameBack(int at, pid_t pid, int count) {
    std::string t = std::to_string(at);
    return {t + " Game.exe neu gestartet (PID " + std::to_string(pid) + ", Neustart " + std::to_string(count) + ")",
            t + " gameRunning"};
}

// The shutdown after the cloud-save wait and the Steam stop: the idle wait
// fails, then what is left is named and killed.
Events cleanedUp(int at, const std::string& leftovers) {
    // With nothing left over there is neither the log line nor the kill, as after a Steam stop
    // that emptied the table.
    std::string t = std::to_string(at);
    Events events{t + " waitForIdle"};
    if (!leftovers.empty())
        events = events + Events{t + " Beende verbliebene Prozesse: " + leftovers, t + " killAll"};
    return events + Events{t + " Aufgeräumt.", t + " finished"};
}

// A game that restarts itself 21 times, every 3 s, each run 2 s long.
Case startLoop() {
    // Run k starts at 3k and ends at 3k + 2, for k from 0 to 21: 22 runs, hence 21 comebacks. With
    // the usual grace of 5 s each gap of one second counts as a restart.
    Case c{"TwentyFirstComebackEndsTheWatching", {storeLauncher}};
    c.recipe = [](Recipe& r) { r.launch.shutdownGraceSeconds = 0; };
    for (int k = 0; k <= 21; ++k)
        c.table.push_back(game(300 + k, 3 * k, 3 * k + 2));
    c.expected = started() + found(0, 300);
    for (int k = 0; k <= 20; ++k) {
        c.expected = c.expected + exited(3 * k + 2, 300 + k, 5);
        // The comebacks 1 to 20 are announced. The one after run 20 comes at 63 and breaks off the
        // watching instead; that process lives until 65, which is why Game.exe is among the
        // leftovers.
        if (k < 20)
            c.expected = c.expected + cameBack(3 * k + 3, 301 + k, k + 1);
    }
    c.expected = c.expected +
                 Events{"63 ⚠︎ Game.exe wurde über 20-mal neu gestartet – Startschleife, breche ab",
                        "63 Game.exe beendet.", "63 shuttingDown"} +
                 cleanedUp(63, "Game.exe, launcher.exe");
    return c;
}

std::vector<Case> cases() {
    // Asks the launcher to stop at the given second. This is the orderly stop, which still goes
    // through the shutdown, unlike a cancelled token.
    auto stopAt = [](double at) {
        return std::map<double, std::function<void(World&)>>{{at, [](World& w) { w.launcher->requestStop(); }}};
    };
    auto noShutdownWait = [](Recipe& r) { r.launch.shutdownGraceSeconds = 0; };
    // Without either wait, the game's exit, the shutdown and the clean-up fall into the same
    // second.
    auto quick = [](Recipe& r) {
        r.launch.shutdownGraceSeconds = 0;
        r.launch.relaunchGraceSeconds = 0;
    };
    // In the first case the game ends at 10, the grace of 5 s leads to 15 and the capped wait of 3
    // s to 18. The leftovers are sorted and named once, so two services.exe give one name, and
    // wineserver is not named. The wait for the game looks every 2 s, which is why a game that
    // starts at 1 is found at 2 in the case with the late store. A direct start has no store to
    // wait for, so a game gone before it was seen is an error.
    return {
        {.name = "SteamGameExitsAndTheShutdownCleansUp",
         .table = {steam,
                   {50, "/opt/wine/bin/wineserver"},
                   {60, "C:\\windows\\system32\\services.exe"},
                   {61, "C:\\windows\\system32\\services.exe"},
                   {62, "C:\\windows\\explorer.exe"},
                   {63, "C:\\Zeta\\Zeta.exe"},
                   game(200, 4, 10)},
         // 15 s of cloud-save wait by default, at most 3 s without Ubisoft Connect
         .expected = started() + found(4, 200) + exited(10, 200, 5) +
                     Events{"15 Game.exe beendet.", "15 shuttingDown", "15 Warte 3 s (Cloud-Speicherstände) …",
                            "18 Beende Steam …", "18 stopSteam"} +
                     cleanedUp(18, "Zeta.exe, explorer.exe, services.exe")},
        {.name = "ComebackWithinTheGraceIsWatchedAgain",
         .table = {steam, game(200, 0, 3), game(201, 5, 8)},
         .recipe = noShutdownWait,
         .expected = started() + found(0, 200) + exited(3, 200, 5) + cameBack(5, 201, 1) + exited(8, 201, 5) +
                     Events{"13 Game.exe beendet.", "13 shuttingDown", "13 Beende Steam …", "13 stopSteam"} +
                     cleanedUp(13, "")},
        {.name = "GraceZeroEndsAtOnce",
         .table = {storeLauncher, game(200, 0, 2)},
         .recipe = quick,
         .expected = started() + found(0, 200) + exited(2, 200, 0) + Events{"2 Game.exe beendet.", "2 shuttingDown"} +
                     cleanedUp(2, "launcher.exe")},
        {.name = "UbisoftConnectWaitsLongerAndUncapped",
         .table = {storeLauncher, game(200, 0, 2)},
         .recipe =
             [](Recipe& r) {
                 // This requirement raises the default grace from 5 s to 90 s and lifts the 3 s
                 // cap on the shutdown wait: exit at 2, end of watching at 92, and 60 s later, at
                 // 152, the clean-up.
                 r.store.requirements = {{"ubisoft-connect"}};
                 r.launch.shutdownGraceSeconds = 60;
             },
         .expected = started() + found(0, 200) + exited(2, 200, 90) +
                     Events{"92 Game.exe beendet.", "92 shuttingDown", "92 Warte 60 s (Cloud-Speicherstände) …"} +
                     cleanedUp(152, "launcher.exe")},
        {.name = "TheFieldSetsTheUbisoftConnectGrace",
         .table = {storeLauncher, game(200, 0, 2), game(201, 30, 31)},
         .recipe =
             [](Recipe& r) {
                 // The launcher's own setting replaces the 90 s. The comeback at 30 falls within 2
                 // + 40 = 42, and the second exit at 31 leads to 71.
                 r.store.requirements = {{"ubisoft-connect"}};
                 r.launch.shutdownGraceSeconds = 0;
             },
         .setup = [](Launcher& l) { l.setRelaunchGrace(40s); },
         .expected = started() + found(0, 200) + exited(2, 200, 40) + cameBack(30, 201, 1) + exited(31, 201, 40) +
                     Events{"71 Game.exe beendet.", "71 shuttingDown"} + cleanedUp(71, "launcher.exe")},
        startLoop(),
        {.name = "GameDoesNotStartInTime",
         .table = {storeLauncher},
         .setup = [](Launcher& l) { l.setGameStartTimeout(10s); },
         .expected = started(),
         .error = "Game.exe wurde nicht gestartet (Zeitlimit)"},
        {.name = "StoreEndsBeforeTheGame",
         .table = {{101, "C:\\Launcher\\launcher.exe", 0, 5}},
         .expected = started(),
         .error = "Store wurde beendet, bevor das Spiel startete"},
        // The store shows up only once the engine's wrapper script has made way for it.
        {.name = "AStoreNotYetVisibleAtItsSpawnIsWaitedFor",
         .table = {{101, "C:\\Launcher\\launcher.exe", 0.5}, game(200, 1, 4)},
         .recipe = quick,
         .setup = [](Launcher& l) { l.setKeepStoreRunning(true); },
         .expected = started() + found(2, 200) + exited(4, 200, 0) +
                     Events{"4 Game.exe beendet.", "4 shuttingDown", "4 finished"}},
        {.name = "DirectGameEndsRightAfterItsStart",
         .table = {game(200, 0.5, 1.5)},
         .recipe = [](Recipe& r) { r.launch.via = "direct"; },
         .expected = started(),
         .error = "Game.exe wurde gleich nach dem Start beendet (siehe wine.log)"},
        {.name = "StopWhileWaitingSkipsTheWatching",
         .table = {storeLauncher},
         .actions = stopAt(3),
         .expected = started() + Events{"4 shuttingDown", "4 Warte 3 s (Cloud-Speicherstände) …"} +
                     cleanedUp(7, "launcher.exe")},
        {.name = "StopWhileWatchingEndsAndKillsTheGame",
         .table = {storeLauncher, game(200, 0)},
         .recipe = noShutdownWait,
         .actions = stopAt(5),
         .expected = started() + found(0, 200) + Events{"5 Game.exe beendet.", "5 shuttingDown"} +
                     cleanedUp(5, "Game.exe, launcher.exe")},
        {.name = "StopWhileWaitingForTheComeback",
         .table = {storeLauncher, game(200, 0, 2)},
         .recipe = noShutdownWait,
         .actions = stopAt(3),
         .expected = started() + found(0, 200) + exited(2, 200, 5) + Events{"3 Game.exe beendet.", "3 shuttingDown"} +
                     cleanedUp(3, "launcher.exe")},
        {.name = "KeepStoreRunningShutsNothingDown",
         .table = {storeLauncher, game(200, 0, 2)},
         .recipe = quick,
         .setup = [](Launcher& l) { l.setKeepStoreRunning(true); },
         .expected = started() + found(0, 200) + exited(2, 200, 0) +
                     Events{"2 Game.exe beendet.", "2 shuttingDown", "2 finished"}},
        {.name = "BattleNetIsOpenedAloneThenSentTheGameThreeTimes",
         .table = {battleNet, game(200, 100, 102)},
         .recipe =
             [quick](Recipe& r) {
                 // The store is not running, so it is opened alone and gets the game once it is
                 // ready at 6. The command is repeated 32 s later each time, at 38 and 70, which
                 // makes three; the game then appears at 100.
                 quick(r);
                 r.store.kind = "battlenet";
             },
         .battleNetReady = [](double t) { return t >= 6; },
         .expected =
             started(battleNetOpen) +
             Events{"6 Battle.net ist bereit – starte Testspiel …", "6 spawn " + storeCommand,
                    "38 Game.exe noch nicht gestartet – Startbefehl erneut an Battle.net …", "38 spawn " + storeCommand,
                    "70 Game.exe noch nicht gestartet – Startbefehl erneut an Battle.net …",
                    "70 spawn " + storeCommand} +
             found(100, 200) + exited(102, 200, 0) + Events{"102 Game.exe beendet.", "102 shuttingDown"} +
             cleanedUp(102, "Battle.net.exe")},
        {.name = "RunningBattleNetCountsTheFirstCommand",
         .table = {battleNet, game(200, 80, 82)},
         .recipe =
             [quick](Recipe& r) {
                 // With the store already running, the command at second 0 is the first of the
                 // three, and the repeats follow at 32 and 64.
                 quick(r);
                 r.store.kind = "battlenet";
             },
         .storeRunning = true,
         .battleNetReady = [](double) { return true; },
         .expected =
             started() +
             Events{"32 Game.exe noch nicht gestartet – Startbefehl erneut an Battle.net …", "32 spawn " + storeCommand,
                    "64 Game.exe noch nicht gestartet – Startbefehl erneut an Battle.net …",
                    "64 spawn " + storeCommand} +
             found(80, 200) + exited(82, 200, 0) + Events{"82 Game.exe beendet.", "82 shuttingDown"} +
             cleanedUp(82, "Battle.net.exe")},
    };
}

class LauncherScriptTest : public ::testing::TestWithParam<Case> {
protected:
    test::TempFolder folder;
    // Built from the temporary folder, so it has to stay declared after it.
    DataRoot root{folder / "data"};
};

TEST_P(LauncherScriptTest, StatesLogLinesAndCalls) {
    const Case& c = GetParam();
    // Created before the session and the launcher, because both hold functions that write into it.
    World world(c);
    Recipe recipe = testRecipe();
    // Changes the recipe before the session receives it.
    c.recipe(recipe);
    GameSession session(recipe, root, {}, [&](const std::string& line) { world.record(line); });
    Launcher launcher(session, world.services());
    // Must happen before the run, or an action that requests a stop would follow a null pointer.
    world.launcher = &launcher;
    launcher.setOnState([&](Launcher::State state) { world.record(std::string(Launcher::rawValue(state))); });
    c.setup(launcher);

    // The name comes from the virtual start, in UTC with hyphens for the colons, so it is the same
    // in each run. This local name hides the fixture's temporary folder.
    const fs::path folder = session.layout().logs() / "session-2001-09-09T01-46-40Z";
    if (c.error) {
        try {
            launcher.run();
            ADD_FAILURE() << "the run did not fail";
        } catch (const Launcher::LaunchError& error) {
            EXPECT_EQ(error.what(), *c.error);
        }
    } else {
        EXPECT_EQ(launcher.run(), folder);
    }
    Events expected;
    for (std::string event : c.expected) {
        // 8 is the length of the placeholder itself, the part of the text that is replaced by the
        // path.
        if (size_t at = event.find("{folder}"); at != std::string::npos)
            event.replace(at, 8, folder.string());
        expected.push_back(event);
    }
    EXPECT_THAT(world.events, ElementsAreArray(expected));
    // Holds for failed runs as well: the script is written before the launcher waits for the game.
    EXPECT_EQ(test::readFile(folder / "launch.sh"), testPlan().shellScript());
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Launcher, LauncherScriptTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> result;
    // Kept in a variable because the lines are views into it; they are copied into strings before
    // it goes away.
    const std::string text = test::readFile(file);
    for (std::string_view line : Text::nonEmptyLines(text))
        result.emplace_back(line);
    return result;
}

// The watched game is this test program, its comeback the program that runs
// it, so that the monitor measures real processes while the script keeps time.
TEST(LauncherTest, SamplesEveryIntervalAndWarnsOnLogHits) {
    test::TempFolder folder;
    const fs::path gameLog = test::writeFile(folder / "game.log", "");
    // The game lives from 0 to 65 and its comeback from 66 to 70. A sample is taken every 30 s
    // while it runs, and the restart brings one at once.
    Case c{"Samples", {storeLauncher, game(::getpid(), 0, 65), game(::getppid(), 66, 70)}};
    // Written at 10, between the samples at 0 and 30, so the hits belong to the second sample.
    c.actions = {{10, [&](World&) { std::ofstream(gameLog, std::ios::app) << "stutter stutter\n"; }}};
    World world(c);
    Recipe recipe = testRecipe();
    // The 2 is the number of hits at which a warning is logged. The one line written holds the
    // word twice, so hits are counted per occurrence, not per line.
    recipe.measurement = Recipe::Measurement{"Game.exe", gameLog.string(), {{{"stutter", "stutter", 2}}}};
    GameSession session(recipe, DataRoot(folder / "data"), {}, [&](const std::string& line) { world.record(line); });
    Launcher launcher(session, world.services());
    launcher.setOnSample([&](const SessionMonitor::Sample& sample) {
        world.record("sample");
        world.samples.push_back(sample);
    });

    const fs::path sessionFolder = launcher.run();
    // At 0, 30 and 60 s, and at once for the comeback at 66 s.
    EXPECT_THAT(world.events, ::testing::Contains("30 ⚠︎ Minute 0: stutter: 2 Treffer seit letzter Probe"));
    std::vector<std::string> sampled;
    for (const std::string& event : world.events)
        if (event.ends_with(" sample"))
            sampled.push_back(event);
    EXPECT_THAT(sampled, ElementsAreArray({"0 sample", "30 sample", "60 sample", "66 sample"}));
    // Stops the test before the samples are indexed if there are fewer than expected.
    ASSERT_EQ(world.samples.size(), 4u);
    EXPECT_TRUE(world.samples[0].logHits.empty());
    EXPECT_EQ(world.samples[1].logHits, (std::map<std::string, int64_t>{{"stutter", 2}}));
    std::vector<std::string> csv = lines(sessionFolder / "metrics.csv");
    // The header and one row for each of the four samples; row 2 is the one at 30 s, still in
    // minute 0.
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[0], "zeit,minute,footprint_mb,cpu_pct,swapins,stutter");
    EXPECT_THAT(csv[2], ::testing::MatchesRegex("[0-9:]+,0,[0-9]+\\.[0-9],[0-9]+\\.[0-9],[0-9]+,2"));
}

TEST(LauncherTest, ATakenSessionFolderNameGetsANumber) {
    test::TempFolder folder;
    Case c{"Taken", {storeLauncher, game(200, 0, 2)}};
    World world(c);
    Recipe recipe = testRecipe();
    recipe.launch.relaunchGraceSeconds = 0;
    recipe.launch.shutdownGraceSeconds = 0;
    GameSession session(recipe, DataRoot(folder / "data"), {}, [&](const std::string& line) { world.record(line); });
    const fs::path earlier = session.layout().logs() / "session-2001-09-09T01-46-40Z";
    // A folder from an earlier session with the same start second. Its contents are checked
    // afterwards, as the new session must not write into it.
    test::writeFile(earlier / "metrics.csv", "zeit,minute,footprint_mb,cpu_pct,swapins\n");
    // A plain file, not a folder: a name counts as taken whatever it belongs to, so the search
    // goes on to "-3".
    test::writeFile(earlier.string() + "-2", "");
    Launcher launcher(session, world.services());

    const fs::path taken = launcher.run();
    EXPECT_EQ(taken, earlier.string() + "-3");
    EXPECT_EQ(test::readFile(earlier / "metrics.csv"), "zeit,minute,footprint_mb,cpu_pct,swapins\n");
    EXPECT_EQ(test::readFile(taken / "launch.sh"), testPlan().shellScript());
}

// Starts the program without waiting for it; whoever holds the returned object has to end it and
// collect it.
ChildProcess startChild(const fs::path& program, std::vector<std::string> arguments) {
    ChildProcess::Options options;
    options.executable = program;
    options.arguments = std::move(arguments);
    return ChildProcess::start(options);
}

// A copy of sleep inside the container stands in for the game: the scanner
// counts it as the game's process by its place and its ".exe" name.
class LauncherProcessTest : public ::testing::Test {
protected:
    LauncherProcessTest() {
        // The members declared further down are already initialised when this body runs, so the
        // paths can be used here.
        fs::create_directories(layout.root() / "bin");
        fs::copy_file("/bin/sleep", gameExe);
        fs::copy_file("/bin/sleep", storeExe);
        test::makeExecutable(gameExe);
        test::makeExecutable(storeExe);
        // The store is running before the launcher starts, and its 60 s outlast the tests' runs.
        children.push_back(startChild(storeExe, {"60"}));
    }
    // The store and the game, also when the run failed before its shutdown.
    ~LauncherProcessTest() override { endChildren(); }

    // Also meets children that have already ended, since the clean-up of a run calls it before the
    // destructor does. Waiting after the kill collects the process, so it no longer shows up in a
    // process listing.
    void endChildren() {
        for (ChildProcess& child : children) {
            child.kill();
            child.wait();
        }
    }

    // The standard services, but the session's operations are the test's.
    Launcher::Services services(const GameSession& session) {
        // Process scanning, the clock and the sleep stay real; what is replaced below would need
        // Wine or an installed store.
        Launcher::Services s = Launcher::standardServices(session);
        s.prepareLaunch = [](std::stop_token) { return testPlan(); };
        s.restartStoreIfEnvironmentChanged = [](const LaunchPlan&, std::stop_token) {};
        s.isStoreRunning = [] { return false; };
        s.spawnStore = [this](const LaunchPlan&, const std::vector<std::string>&, const fs::path&) {
            // The shell takes the argument after its script as $0, which hands over the game's
            // path without quoting it into the script. With the flag off nothing starts, and the
            // run keeps waiting.
            if (startGame)
                children.push_back(startChild("/bin/sh", {"-c", gameRuns, gameExe.string()}));
        };
        s.spawnDialogHelper = [](const LaunchPlan&, const fs::path&) {};
        s.waitForIdle = [](std::chrono::seconds, std::stop_token) {};
        s.killAll = [this](std::stop_token) { endChildren(); };
        return s;
    }

    test::TempFolder folder;
    DataRoot root{folder / "data"};
    // Depends on the root, and the two executables below depend on it, so the order of these
    // declarations matters.
    GameLayout layout = root.game("game");
    fs::path gameExe = layout.root() / "bin/Game.exe";
    fs::path storeExe = layout.root() / "bin/Store.exe";
    std::vector<ChildProcess> children;
    bool startGame = true;
    // Two runs one after the other are what the launcher sees as a game with one comeback.
    std::string gameRuns = "\"$0\" 3; \"$0\" 3";  // twice for 3 s
    Events log;
};

TEST_F(LauncherProcessTest, WatchesARealGameThroughOneComebackAndCleansUp) {
    Recipe recipe = testRecipe();
    // Long enough for the shell to start the second run, and short enough that the final wait does
    // not drag on.
    recipe.launch.relaunchGraceSeconds = 3;
    recipe.launch.shutdownGraceSeconds = 0;
    GameSession session(recipe, root, {}, [&](const std::string& line) { log.push_back(line); });
    Launcher launcher(session, services(session));
    Events states;
    launcher.setOnState([&](Launcher::State state) { states.push_back(std::string(Launcher::rawValue(state))); });
    launcher.setSampleInterval(Date::Span(0.5));

    const fs::path sessionFolder = launcher.run();
    EXPECT_THAT(states,
                ElementsAreArray({"preparing", "startingStore", "waitingForGame", "gameRunning", "waitingForRelaunch",
                                  "gameRunning", "waitingForRelaunch", "shuttingDown", "finished"}));
    EXPECT_THAT(log,
                ::testing::Contains(::testing::MatchesRegex("Game.exe neu gestartet \\(PID [0-9]+, Neustart 1\\)")));
    EXPECT_THAT(log, ::testing::Contains("Beende verbliebene Prozesse: Store.exe"));
    std::vector<std::string> csv = lines(sessionFolder / "metrics.csv");
    // The header and at least two rows, which the columns of running times above make certain at a
    // sample every half second.
    ASSERT_GE(csv.size(), 3u);
    EXPECT_EQ(csv[0], "zeit,minute,footprint_mb,cpu_pct,swapins");
    // Watching resumes after the comeback in the same file, and the header must not be written a
    // second time.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), csv[0]), 1);
    EXPECT_TRUE(ProcessScanner::processes(layout.prefix()).empty());
}

TEST_F(LauncherProcessTest, ACancelledRunWakesFromItsWait) {
    // Keeps the run in its wait for the game, the place where the cancellation is to reach it.
    startGame = false;
    GameSession session(testRecipe(), root, {}, [&](const std::string& line) { log.push_back(line); });
    Launcher launcher(session, services(session));
    Events states;
    launcher.setOnState([&](Launcher::State state) { states.push_back(std::string(Launcher::rawValue(state))); });
    std::stop_source stop;
    // The request comes 300 ms into the run, in the middle of a wait round; ending within 1500 ms
    // shows that the sleep was interrupted rather than slept out.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    // A cancelled token ends the run with an exception and without the shutdown, so the last state
    // stays the one in which it was waiting.
    EXPECT_THROW(launcher.run(stop.get_token()), Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);  // a round lasts 2 s
    EXPECT_EQ(states.back(), "waitingForGame");
}

// The game's log gains lines that a pattern cannot finish in time; a stop
// requested while they are matched ends the run within a second.
TEST_F(LauncherProcessTest, AStopWhileTheLogIsMatchedEndsTheRunWithinASecond) {
    // exec turns the shell into the game itself, one process that lives for 60 s, so the run can
    // end early only through the stop.
    gameRuns = "exec \"$0\" 60";
    const fs::path gameLog = test::writeFile(folder / "game.log", "");
    Recipe recipe = testRecipe();
    recipe.launch.shutdownGraceSeconds = 0;
    // The nested repetition can split a row of x in exponentially many ways, and without a y at
    // the end a backtracking matcher tries them all.
    recipe.measurement = Recipe::Measurement{"Game.exe", gameLog.string(), {{{"slow", "(x+x+)+y", std::nullopt}}}};
    const std::string timedOut =
        "⚠︎ Muster „slow“ brauchte für eine Zeile des Logs zu lange – solche Zeilen zählen nicht als "
        "Treffer";
    // The log function is needed to create the session, before the launcher exists, so it reaches
    // the launcher through this pointer, set before the run.
    Launcher* running = nullptr;
    // Written by the stopping thread and read by the test's thread, hence atomic.
    std::atomic<std::chrono::steady_clock::time_point> stoppedAt{};
    std::jthread stopper;
    // Each of the 200 lines takes the matcher to its limit: seconds in all.
    GameSession session(recipe, root, {}, [&](const std::string& line) {
        log.push_back(line);
        // The first such message starts the thread; a further one finds it joinable and does not
        // start another.
        if (line == timedOut && !stopper.joinable())
            stopper = std::jthread([&] {
                std::this_thread::sleep_for(300ms);
                // Stored before the stop is requested, so a run that ends through the stop finds
                // the time already set.
                stoppedAt = std::chrono::steady_clock::now();
                running->requestStop();
            });
    });
    Launcher launcher(session, services(session));
    running = &launcher;
    launcher.setSampleInterval(Date::Span(0.1));
    // Each sample appends new lines, which the following sample then has to match: 200 rows of 30
    // x without a y.
    launcher.setOnSample([&](const SessionMonitor::Sample&) {
        std::string slowLines;
        for (int line = 0; line < 200; ++line)
            slowLines += std::string(30, 'x') + "\n";
        std::ofstream(gameLog, std::ios::app) << slowLines;
    });

    launcher.run();
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt.load(), 1s);
    // Joined here, while the launcher that the thread calls still exists.
    if (stopper.joinable())
        stopper.join();
    // The warning is given once for the pattern, not once for each of the slow lines.
    EXPECT_EQ(std::count(log.begin(), log.end(), timedOut), 1);
}

// A wait beyond what the steady clock can count lasts until the stop.
TEST_F(LauncherProcessTest, AnyRecipeWaitFitsTheStandardSleep) {
    GameSession session(testRecipe(), root);
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    // 1e15 s is more than a 64-bit count of nanoseconds can hold, about 9.2e9 s. A deadline
    // computed from it without a limit would overflow and could lie in the past, and the sleep
    // would return at once instead of throwing at the stop.
    EXPECT_THROW(Launcher::standardServices(session).sleep(Date::Span(1e15), stop.get_token()), Cancelled);
}

}  // namespace
}  // namespace klt
