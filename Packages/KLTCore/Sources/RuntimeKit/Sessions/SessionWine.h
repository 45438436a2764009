#pragma once

#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <functional>
#include <stop_token>

namespace klt {

class GameSession;

// What moving and uninstalling a game need of its session to act on running
// programs: the launch plan without a display, and ending every process of
// the prefix (waiting for them).
struct SessionWine {
    std::function<LaunchPlan()> plan;
    std::function<void(std::stop_token)> killAll;

    // The session's own plan and kill.
    static SessionWine of(const GameSession& session);
};

}  // namespace klt
