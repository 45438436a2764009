/*
 * Checks the phase and the German status text shown for the launcher states in the table. Each row
 * builds a small recipe, since the text depends on the store's kind, the game's title and the
 * extra requirements.
 */
#include "KaltrisApp/Model/PlayPhase.h"

#include "KLTFoundation/JSONCoding.h"
#include "Support/RecipeText.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using State = Launcher::State;

// The underscore is needed because requires is a keyword from C++20 on. An empty string leaves the
// decoded requirements untouched; any other becomes the only entry.
Recipe recipe(const std::string& kind, const std::string& requires_) {
    test::RecipeText text{.title = "Sternenfall", .kind = kind};
    Recipe decoded = JSONCoding::decode<Recipe>(text.json());
    if (!requires_.empty())
        decoded.store.requirements = std::vector<std::string>{requires_};
    return decoded;
}

struct Case {
    State state;
    std::string kind;
    std::string requires_;
    std::optional<GamePhase::Phase> phase;
};

TEST(PlayPhaseTest, MapsEveryLauncherStateToThePhase) {
    // The store's name comes from its kind, and the requirement ubisoft-connect adds a second
    // login, giving Steam/Ubisoft. Waiting for a relaunch already counts as Stopping. finished has
    // no phase and gives nullopt.
    const std::vector<Case> cases = {
        {State::preparing, "steam", "", GamePhase::Launching{"Wird vorbereitet …"}},
        {State::startingStore, "steam", "", GamePhase::Launching{"Steam startet …"}},
        {State::startingStore, "battlenet", "", GamePhase::Launching{"Battle.net startet …"}},
        {State::startingStore, "ubisoft", "", GamePhase::Launching{"Ubisoft startet …"}},
        {State::waitingForGame, "steam", "", GamePhase::Launching{"Warte auf Sternenfall – ggf. bei Steam anmelden"}},
        {State::waitingForGame, "steam", "ubisoft-connect",
         GamePhase::Launching{"Warte auf Sternenfall – ggf. bei Steam/Ubisoft anmelden"}},
        {State::waitingForGame, "battlenet", "",
         GamePhase::Launching{"Warte auf Sternenfall – ggf. bei Battle.net anmelden"}},
        {State::gameRunning, "steam", "", GamePhase::Running{}},
        {State::waitingForRelaunch, "steam", "", GamePhase::Stopping{}},
        {State::shuttingDown, "steam", "", GamePhase::Stopping{}},
        {State::finished, "steam", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayPhase::forState(c.state, recipe(c.kind, c.requires_)), c.phase)
            << Launcher::rawValue(c.state) << " " << c.kind << " " << c.requires_;
}

}  // namespace
}  // namespace klt
