#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/SessionWine.h"

#include <stop_token>

namespace klt {

// Removes a game's files wherever its store put them (Steam's library on the
// machine or on the external library, the Battle.net game folder or its copy
// behind a link), keeping the container so that the store can install the game
// again; with `removeContainer` the whole container goes too.
class GameUninstall {
public:
    GameUninstall(const GameSession& session, SessionWine wine) : session_(session), wine_(std::move(wine)) {}

    // Refuses while the game runs, and while its files lie on a detached
    // library unless the container goes as well. Without a plan (no prefix,
    // or the engine missing) nothing running is stopped.
    void uninstall(bool removeContainer, std::stop_token stop = {}) const;

    // Deletes the container folder: every symbolic link inside it first, so
    // that nothing it links to outside is ever entered.
    static void removeContainer(const GameLayout& layout);

private:
    void removeSteamGame(bool removeContainer, const std::optional<LaunchPlan>& plan, std::stop_token stop) const;
    void removeBattleNetGame(bool removeContainer, const std::optional<LaunchPlan>& plan, std::stop_token stop) const;
    void killAllIfRunning(const std::optional<LaunchPlan>& plan, std::stop_token stop) const;

    const GameSession& session_;
    SessionWine wine_;
};

}  // namespace klt
