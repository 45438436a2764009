#pragma once

#include "RecipeEngine/Recipe.h"

#include <stop_token>
#include <string>

namespace klt {

class GameSession;
struct LaunchPlan;

// The store vocabulary. Kinds are compared exactly; every kind other than
// "battlenet" is treated as Steam.
namespace StoreKind {
inline constexpr const char* steam = "steam";
inline constexpr const char* battlenet = "battlenet";
// Listed in a Steam game's store `requires`: the game also needs Ubisoft Connect.
inline constexpr const char* ubisoftConnect = "ubisoft-connect";

bool needsUbisoftConnect(const Recipe& recipe);
}  // namespace StoreKind

// How the game sessions install a game through its store.
class StoreAdapter {
public:
    virtual ~StoreAdapter() = default;

    virtual std::string kind() const = 0;
    // Whether the game is installed and ready to start where the plan looks for it.
    virtual bool isGameInstalled(GameSession& session, const LaunchPlan& plan) const = 0;
    // Makes the store install the game, or opens the store's install dialog.
    virtual void installGame(GameSession& session, const LaunchPlan& plan, std::stop_token stop) const = 0;
};

}  // namespace klt
