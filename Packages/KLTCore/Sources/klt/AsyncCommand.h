#pragma once

#include <functional>
#include <stop_token>

namespace klt::AsyncCommand {

// Runs a long command on a worker thread of its own while the calling (main)
// thread waits for its end; what the work throws is thrown again here.
void run(const std::function<void(std::stop_token)>& work);

// The same for a command that Ctrl+C asks to stop: SIGINT and SIGTERM must be
// blocked (InterruptSignals::block); while the worker runs, the calling
// thread reads them, calls onSignal with each one's number and then asks the
// work to stop.
void run(const std::function<void(std::stop_token)>& work, const std::function<void(int signal)>& onSignal);

// Runs a command that stops at its next safe point on SIGINT or SIGTERM.
// Returns whether a signal came and the work then failed, which is how a
// stopped operation ends; its error is dropped then. A failure without a
// signal is thrown again, and work that ended well despite a late signal
// counts as done.
bool runUntilInterrupted(const std::function<void(std::stop_token)>& work);

}  // namespace klt::AsyncCommand
