/*
 * Checks which game's Steam is opened when several games could provide it. Each table row gives
 * the games, the prefixes in which Steam runs and the expected index. The callback handed to
 * choose() answers from that set and records each index it is asked for, so a right choice reached
 * by looking into the wrong prefixes still fails.
 */
#include "KaltrisApp/Model/SteamChoice.h"

#include <gtest/gtest.h>

#include <set>

namespace klt {
namespace {

using GamePhase::Phase;

// Without a start the date stays empty. Such a game ranks behind a dated one: in the fourth case
// the game dated 50 wins over the undated one.
SteamChoice::Game steamGame(Phase phase, bool standardDPI, std::optional<double> start = std::nullopt) {
    std::optional<Date> date;
    if (start)
        date = Date{*start};
    return {phase, "steam", standardDPI, date};
}

struct Case {
    std::string name;
    std::vector<SteamChoice::Game> games;
    // May name prefixes that must not be looked into. In the case with all the skipped phases 0 to
    // 3 would answer yes, yet only 4 may be asked.
    std::set<std::size_t> steamRunsIn;
    std::optional<std::size_t> chosen;
    std::vector<std::size_t> asked;  // the prefixes looked into, in order
};

TEST(SteamChoiceTest, ChoosesTheGameWhosePrefixShowsSteam) {
    // In the third case prefix 0 answers yes, which ends the search, so 2 is not asked although
    // Steam runs there too. Game 0 is not running and has its own DPI, so it is passed over; of
    // the two standard ones the start at 200 beats the one at 100 and index 2 is chosen.
    const std::vector<Case> cases = {
        {"RunningSteamOfAStandardDPIGameIsReused",
         {steamGame(GamePhase::Ready{}, true, 100), steamGame(GamePhase::Ready{}, true, 200)},
         {0},
         0,
         {0}},
        {"RunningSteamOfARunningGameIsReusedWhateverItsDPI",
         {steamGame(GamePhase::Running{}, false), steamGame(GamePhase::Ready{}, true, 200)},
         {0},
         0,
         {0}},
        {"SteamOfAGameWithItsOwnDPIIsSkippedForTheNewestStandardOne",
         {steamGame(GamePhase::Ready{}, false, 300), steamGame(GamePhase::Ready{}, true, 100),
          steamGame(GamePhase::NotInstalled{}, true, 200)},
         {0, 2},
         2,
         {0}},
        {"WithoutStandardDPIGamesTheNewestOfAllIsOpened",
         {steamGame(GamePhase::Ready{}, false), steamGame(GamePhase::Failed{"x"}, false, 50)},
         {},
         1,
         {0, 1}},
        {"TiesGoToTheEarlierGame",
         {steamGame(GamePhase::Ready{}, true, 100), steamGame(GamePhase::Ready{}, true, 100)},
         {},
         0,
         {0, 1}},
        {"GamesBeforeTheirSetupAndOtherStoresDoNotCount",
         {steamGame(GamePhase::NeedsSetup{}, true, 900),
          steamGame(GamePhase::Unknown{}, true, 900),
          steamGame(GamePhase::NeedsAppUpdate{"Braucht Kaltris 2"}, true, 900),
          {GamePhase::Ready{}, "battlenet", true, Date{900}},
          steamGame(GamePhase::LibraryOffline{"T7"}, false)},
         {0, 1, 2, 3},
         4,
         {4}},
        {"OnlyGamesNeedingSetupOpenNothing", {steamGame(GamePhase::NeedsSetup{}, true)}, {0}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> asked;
        std::optional<std::size_t> chosen = SteamChoice::choose(c.games, [&](std::size_t index) {
            asked.push_back(index);
            return c.steamRunsIn.contains(index);
        });
        EXPECT_EQ(chosen, c.chosen) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

}  // namespace
}  // namespace klt
