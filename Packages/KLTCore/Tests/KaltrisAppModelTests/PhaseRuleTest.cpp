/*
 * Checks the rules that turn a recipe's requirements, the process, the setup journal and the
 * store's answer into a phase. The recipe check comes as a verdict that appUpdatePhase translates
 * into a reason or nullopt. compute then takes three callables and asks them in the order process,
 * setup, store, stopping at the first that settles the phase. setupDone supplies the setup answer
 * from a journal, and isBusy sorts the finished phases into two groups.
 */
#include "KaltrisApp/Model/PhaseRule.h"

#include "KLTFoundation/JSONCoding.h"
#include "Support/RecipeText.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace GamePhase;

TEST(PhaseRuleTest, RecipeCheckGivesTheAppUpdateReason) {
    struct Case {
        int64_t schema;
        std::string minVersion;
        std::vector<std::string> required;
        std::optional<Phase> expected;
    };
    // A format that is too new hides the other reasons, as the second case shows with 9.0 and
    // zz.cap both unmet. A version that is too high and missing capabilities share one text, with
    // the capabilities sorted: zeta.feature is given first but named last.
    const Case cases[] = {
        {2, "0.1", {}, NeedsAppUpdate{"Spielpaket-Format 2 ist zu neu"}},
        {2, "9.0", {"zz.cap"}, NeedsAppUpdate{"Spielpaket-Format 2 ist zu neu"}},
        {1,
         "0.2",
         {"zeta.feature", "alpha.feature"},
         NeedsAppUpdate{"Braucht Kaltris 0.2 (alpha.feature, zeta.feature)"}},
        {1, "0.2", {}, NeedsAppUpdate{"Braucht Kaltris 0.2"}},
        {1,
         "0.1",
         {"zeta.feature", "alpha.feature"},
         NeedsAppUpdate{"Braucht neue Funktionen (alpha.feature, zeta.feature)"}},
        {1, "0.1.8", {"store.steam"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The parse result is dereferenced unchecked, so minVersion in the table must be a valid
        // version.
        Capabilities::Verdict verdict = Capabilities::check(c.schema, *SemVer::parse(c.minVersion), c.required);
        EXPECT_EQ(PhaseRule::appUpdatePhase(verdict), c.expected) << c.schema << " " << c.minVersion;
    }
}

TEST(PhaseRuleTest, ProcessThenSetupThenStoreDecide) {
    const Stores::InstallState installed{true, std::nullopt, std::nullopt, std::string("T7")};
    const Stores::InstallState downloading{false, 0.4, std::nullopt, std::nullopt};
    const Stores::InstallState offline{false, 0.4, std::string("T7"), std::string("T7")};
    struct Case {
        bool runs;
        bool setupDone;
        Stores::InstallState state;
        PhaseRule::Outcome expected;
        // The two flags pin down which lookups may happen at all. A lookup that cannot change the
        // result must not run: a running game asks neither setup nor store, and an unfinished
        // setup does not ask the store.
        bool asksSetup;
        bool asksStore;
    };
    const Case cases[] = {
        // A running game wins over an unfinished setup.
        {true, false, installed, {Running{}, std::nullopt}, false, false},
        {false, false, installed, {NeedsSetup{}, std::nullopt}, true, false},
        {false, true, installed, {Ready{}, PhaseRule::StoreOutcome{Ready{}, "T7", std::nullopt}}, true, true},
        {false,
         true,
         downloading,
         {NotInstalled{}, PhaseRule::StoreOutcome{NotInstalled{}, std::nullopt, 0.4}},
         true,
         true},
        // An offline library wins over the progress it may still report.
        {false,
         true,
         offline,
         {LibraryOffline{"T7"}, PhaseRule::StoreOutcome{LibraryOffline{"T7"}, "T7", std::nullopt}},
         true,
         true},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a lookup made for one case cannot count for the next.
        bool askedSetup = false, askedStore = false;
        PhaseRule::Outcome outcome = PhaseRule::compute([&] { return c.runs; },
                                                        [&] {
                                                            askedSetup = true;
                                                            return c.setupDone;
                                                        },
                                                        [&] {
                                                            askedStore = true;
                                                            return c.state;
                                                        });
        EXPECT_EQ(outcome, c.expected) << name(c.expected.phase);
        EXPECT_EQ(askedSetup, c.asksSetup) << name(c.expected.phase);
        EXPECT_EQ(askedStore, c.asksStore) << name(c.expected.phase);
    }
}

// One of two actions done is not enough; the answer turns true only with the second key. The keys
// are built from the game's id, the word setup and the action, so they must be made the same way
// here as in the code that checks them.
TEST(PhaseRuleTest, SetupIsDoneWhenTheJournalHoldsEveryAction) {
    test::RecipeText text;
    text.extra = R"(, "setup": [{"op": "store.installGame"}, {"op": "symlink", "target": "a", "link": "b"}])";
    Recipe recipe = JSONCoding::decode<Recipe>(text.json());
    // Stops the test before setup[1] is read out of range.
    ASSERT_EQ(recipe.setup.size(), 2u);
    Journal journal;
    EXPECT_FALSE(PhaseRule::setupDone(recipe, journal));
    journal.markDone(Journal::key(recipe.id, "setup", recipe.setup[0]));
    EXPECT_FALSE(PhaseRule::setupDone(recipe, journal));
    journal.markDone(Journal::key(recipe.id, "setup", recipe.setup[1]));
    EXPECT_TRUE(PhaseRule::setupDone(recipe, journal));
    // The key belongs to the game: another game's journal entry does not count.
    Journal other;
    for (const Action& action : recipe.setup)
        other.markDone(Journal::key("other-game", "setup", action));
    EXPECT_FALSE(PhaseRule::setupDone(recipe, other));
}

TEST(PhaseRuleTest, BusyPhasesAreTheFourOfTheActions) {
    const std::pair<Phase, bool> cases[] = {
        {SettingUp{"x"}, true}, {Launching{"x"}, true},    {Running{}, true},         {Stopping{}, true},
        {Failed{"x"}, false},   {NeedsAppUpdate{}, false}, {LibraryOffline{}, false}, {Unknown{}, false},
        {NeedsSetup{}, false},  {NotInstalled{}, false},   {Ready{}, false},
    };
    for (const auto& [phase, busy] : cases)
        EXPECT_EQ(isBusy(phase), busy) << name(phase);
    // Equality covers both the kind of phase and its text: Failed a differs from Failed b, and
    // also from SettingUp a.
    EXPECT_NE(Phase(Failed{"a"}), Phase(Failed{"b"}));
    EXPECT_NE(Phase(Failed{"a"}), Phase(SettingUp{"a"}));
}

}  // namespace
}  // namespace klt
