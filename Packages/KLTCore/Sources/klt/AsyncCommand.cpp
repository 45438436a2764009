/*
 * Runs work on a thread of its own while the caller either just joins it or handles signals until
 * it ends. Both run overloads share runWhile, which carries an exception from the worker to the
 * caller, and runUntilInterrupted builds on the overload that reads signals.
 */
#include "klt/AsyncCommand.h"

#include "Platform/InterruptSignals.h"

#include <exception>
#include <thread>

namespace klt::AsyncCommand {

namespace {

void runWhile(const std::function<void(std::stop_token)>& work,
              const std::function<void(std::stop_source)>& whileRunning, const std::function<void()>& atEnd) {
    std::exception_ptr failure;
    std::jthread worker([&](std::stop_token stop) {
        try {
            work(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached after a failure too, since the exception is already caught; without this call
        // the signal loop could keep waiting for a worker that has ended.
        atEnd();
    });
    whileRunning(worker.get_stop_source());
    // The join must come before failure is read: it orders the worker's write before that read, so
    // no lock is needed.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

void run(const std::function<void(std::stop_token)>& work) {
    runWhile(
        work, [](std::stop_source) {}, [] {});
}

void run(const std::function<void(std::stop_token)>& work, const std::function<void(int signal)>& onSignal) {
    InterruptSignals::Waiter waiter;
    runWhile(
        work,
        [&](std::stop_source stop) {
            while (const int signal = waiter.wait()) {
                onSignal(signal);
                stop.request_stop();
            }
        },
        [&] { waiter.wake(); });
}

bool runUntilInterrupted(const std::function<void(std::stop_token)>& work) {
    bool interrupted = false;
    try {
        run(work, [&](int) { interrupted = true; });
    } catch (...) {
        if (!interrupted)
            throw;
        return true;
    }
    return false;
}

}  // namespace klt::AsyncCommand
