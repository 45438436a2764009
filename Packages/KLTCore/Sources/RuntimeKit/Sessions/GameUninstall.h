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
    // or the engine missing) nothing running is stopped. Whether anything
    // was deleted.
    bool uninstall(bool removeContainer, std::stop_token stop = {}) const;

    // Deletes the container folder: renamed out of its place first, then
    // every symbolic link inside it, so that nothing it links to outside is
    // ever entered. A removal that was cut off is finished first. Whether
    // anything was there.
    static bool removeContainer(const GameLayout& layout);

    // Finishes a removal that was cut off, if any; whether there was one.
    static bool finishRemoval(const GameLayout& layout);

    // Where a container lies while it is being removed: a hidden sibling.
    static std::filesystem::path removalPath(const GameLayout& layout);

private:
    bool removeSteamGame(bool removeContainer, const std::optional<LaunchPlan>& plan, std::stop_token stop) const;
    bool removeBattleNetGame(bool removeContainer, const std::optional<LaunchPlan>& plan, std::stop_token stop) const;
    void killAllIfRunning(const std::optional<LaunchPlan>& plan, std::stop_token stop) const;

    const GameSession& session_;
    SessionWine wine_;
};

}  // namespace klt
