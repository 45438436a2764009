#pragma once

#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/SessionWine.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"
#include "RuntimeKit/Stores/GameMovers.h"

#include <optional>
#include <stop_token>

namespace klt {

// Moves an installed game between the machine and the external library: a
// Steam game as a Steam library entry (Steam stopped, the library linked as
// drive D: and registered with Steam), a Battle.net game folder behind a
// symbolic link. The copy runs on a worker thread that the move waits for;
// a stop request ends it between two files, and moving again resumes it.
class GameRelocation {
public:
    GameRelocation(const GameSession& session, SessionWine wine) : session_(session), wine_(std::move(wine)) {}

    // To the library, or back to the machine without one. Returns without a
    // word when the game is there already.
    void moveGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                  std::stop_token stop = {}) const;

private:
    void moveSteamGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                       std::stop_token stop) const;
    void moveBattleNetGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                           std::stop_token stop) const;
    bool finishBattleNetMove(const std::filesystem::path& gameDir, const std::vector<ExternalLibrary>& libraries,
                             const MoveProgressCallback& progress, std::stop_token stop) const;
    void removeSteamLeftovers(const std::optional<ExternalLibrary>& to, const std::filesystem::path& steamApps) const;
    void requireNotRunning() const;

    const GameSession& session_;
    SessionWine wine_;
};

}  // namespace klt
