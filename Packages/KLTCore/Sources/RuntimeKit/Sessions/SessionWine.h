#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <functional>
#include <stop_token>

namespace klt {

// What moving and uninstalling a game need of its session to act on running
// programs: the launch plan without a display, and ending every process of
// the prefix.
struct SessionWine {
    std::function<LaunchPlan()> plan;
    std::function<void(const LaunchPlan&, std::stop_token)> killAll = wineserverKill;

    // "wineserver -k" of the plan's engine in the plan's environment, waiting
    // at most 30 s; its exit status is not checked.
    static void wineserverKill(const LaunchPlan& plan, std::stop_token stop);
};

}  // namespace klt
