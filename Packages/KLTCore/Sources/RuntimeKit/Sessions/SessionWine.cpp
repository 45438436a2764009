#include "RuntimeKit/Sessions/SessionWine.h"

#include "KLTFoundation/ProcessRunner.h"

namespace klt {

void SessionWine::wineserverKill(const LaunchPlan& plan, std::stop_token stop) {
    ProcessRunner().run(plan.engine.wineserver(), {"-k"}, plan.environment, {.timeout = std::chrono::seconds(30)},
                        stop);
}

}  // namespace klt
