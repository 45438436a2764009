#pragma once

#include <functional>
#include <stop_token>

namespace klt::AsyncCommand {

// Runs a long command on a worker thread of its own while the calling (main)
// thread waits for its end; what the work throws is thrown again here.
void run(const std::function<void(std::stop_token)>& work);

// The same for a command that Ctrl+C asks to stop: SIGINT and SIGTERM must be
// blocked (InterruptSignals::block); while the worker runs, the calling
// thread reads them and calls onInterrupt for each.
void run(const std::function<void(std::stop_token)>& work, const std::function<void()>& onInterrupt);

}  // namespace klt::AsyncCommand
