/*
 * Checks the two halves of a poll. observe looks for the game in a process snapshot and asks the
 * store, which gives a PollObservation. decide compares that observation with the current phase
 * and names the one action to take, from nothing over a progress update to a full refresh or a
 * disk scan. Phases outside the four in the first table are left alone whatever is observed.
 */
#include "KaltrisApp/Model/PollDecision.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace GamePhase;
using Action = PollDecision::Action;

TEST(PollDecisionTest, ActsOnlyWhereTheObservationNoLongerFits) {
    const Stores::InstallState installed{true, std::nullopt, std::nullopt, std::nullopt};
    const Stores::InstallState downloading{false, 0.5, std::nullopt, std::nullopt};
    const Stores::InstallState offline{false, std::nullopt, std::string("T7"), std::string("T7")};
    struct Case {
        Phase phase;
        bool running;
        Stores::InstallState state;
        bool gameBytesKnown;
        std::string kind;
        Action expected;
    };
    // A download in progress fits NotInstalled, so only the progress is updated; an install, a
    // running process or an offline library calls for a refresh. Ready asks for a disk scan only
    // while the size is unknown and the store is not Steam: battlenet with a known size gives
    // nothing.
    const Case cases[] = {
        {LibraryOffline{"T7"}, false, offline, false, "steam", Action::nothing},
        {LibraryOffline{"T7"}, true, offline, false, "steam", Action::refreshState},
        {LibraryOffline{"T7"}, false, installed, false, "steam", Action::refreshState},  // drive is back
        {LibraryOffline{"T7"}, false, downloading, false, "steam", Action::refreshState},
        {NotInstalled{}, false, downloading, false, "steam", Action::updateProgress},
        {NotInstalled{}, false, installed, false, "steam", Action::refreshState},
        {NotInstalled{}, true, downloading, false, "steam", Action::refreshState},
        {NotInstalled{}, false, offline, false, "steam", Action::refreshState},
        {Ready{}, false, installed, true, "battlenet", Action::nothing},
        {Ready{}, false, installed, false, "steam", Action::nothing},  // Steam sizes come from the manifest
        {Ready{}, false, installed, false, "battlenet", Action::forceDiskScan},
        {Ready{}, false, downloading, false, "steam", Action::refreshState},
        {Ready{}, true, installed, true, "steam", Action::refreshState},
        {Running{}, true, installed, true, "steam", Action::nothing},
        {Running{}, false, installed, true, "steam", Action::refreshState},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PollDecision::decide(c.phase, {c.running, c.state}, c.gameBytesKnown, c.kind), c.expected)
            << name(c.phase) << " running=" << c.running << " installed=" << c.state.installed << " " << c.kind;
}

TEST(PollDecisionTest, LeavesEveryOtherPhaseAlone) {
    const Phase others[] = {Unknown{},      NeedsSetup{},   NeedsAppUpdate{"x"}, Failed{"x"},
                            SettingUp{"x"}, Launching{"x"}, Stopping{}};
    // A progress of 0.5 and an unknown size are inputs that make NotInstalled or Ready act in the
    // table above. Here they are combined with both values of running and installed, 28 checks in
    // all.
    for (const Phase& phase : others)
        for (bool running : {false, true})
            for (bool installed : {false, true})
                EXPECT_EQ(PollDecision::decide(phase, {running, {installed, 0.5, std::nullopt, std::nullopt}}, false,
                                               "ubisoft"),
                          Action::nothing)
                    << name(phase);
}

TEST(PollDecisionTest, ObservesTheGameInASnapshotOfTheProcessTable) {
    const GameLayout layout("/data/Games/g");
    ProcessScanner::Snapshot snapshot;
    // The process itself is Wine's loader, so the game shows only in the first argument and in
    // WINEPREFIX. Game.EXE has to match game.exe, which takes the last part of the Windows path
    // and ignores case.
    snapshot.entries.push_back(
        {"/opt/wine/bin/wine64-preloader", {10, {"C:\\Games\\Game.EXE"}, {{"WINEPREFIX", "/data/Games/g/prefix"}}}});
    snapshot.entries.push_back(
        {"/opt/wine/bin/wine64-preloader", {11, {"C:\\Games\\game.exe"}, {{"WINEPREFIX", "/data/Games/h/prefix"}}}});
    // Needs case folding beyond ASCII: ÄRGER.exe is looked up below as ärger.EXE.
    snapshot.entries.push_back(
        {"/opt/wine/bin/wine64-preloader", {12, {"C:\\Spiele\\ÄRGER.exe"}, {{"WINEPREFIX", "/data/Games/g/prefix"}}}});
    int storeQueries = 0;
    // The process lookup returns an empty snapshot, so a running game can only be found in the
    // snapshot passed to observe.
    GameLookups lookups{[] { return ProcessScanner::Snapshot{}; },
                        [&](const Recipe&, const GameLayout& asked) {
                            ++storeQueries;
                            EXPECT_EQ(asked, layout);
                            return Stores::InstallState{true};
                        }};
    // The extra parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(PollDecision::observe({"game.exe", layout, Recipe{}}, snapshot, lookups),
              (PollObservation{true, {true}}));
    EXPECT_EQ(PollDecision::observe({"other.exe", layout, Recipe{}}, snapshot, lookups),
              (PollObservation{false, {true}}));
    EXPECT_TRUE(PollDecision::observe({"ärger.EXE", layout, Recipe{}}, snapshot, lookups).running);
    // One store query for each of the three calls, also for those that found the game running.
    EXPECT_EQ(storeQueries, 3);
}

}  // namespace
}  // namespace klt
