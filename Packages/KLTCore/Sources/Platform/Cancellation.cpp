/*
 * Builds cancellable waiting on stop tokens, reporting a stop request as an exception.
 */
#include "Platform/Cancellation.h"

#include <condition_variable>
#include <mutex>

namespace klt {

void checkCancelled(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw Cancelled();
}

void sleepFor(std::chrono::steady_clock::duration duration, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wakeup;
    std::unique_lock lock(mutex);
    // The predicate is always false, so spurious wakeups do not end the sleep; only the timeout or
    // a stop does.
    wakeup.wait_for(lock, stop, duration, [] { return false; });
    checkCancelled(stop);
}

}  // namespace klt
