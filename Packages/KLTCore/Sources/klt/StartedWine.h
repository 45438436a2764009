#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

#include <sys/types.h>
#include <set>

namespace klt {

// The Wine processes that one command starts in a game's prefix: whatever
// runs there at the end and did not run when the command began.
class StartedWine {
public:
    // Notes what runs in the prefix now.
    explicit StartedWine(const GameSession& session);

    // Ends what the command started: the whole prefix with its server
    // (wineserver -k) when nothing ran in it before, else each new process,
    // so that a store or game the user had running stays. Never fails.
    void end() const;

private:
    const GameSession& session_;
    std::set<pid_t> before_;
};

}  // namespace klt
