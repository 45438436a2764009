#include "klt/AsyncCommand.h"

#include "Platform/InterruptSignals.h"

#include <exception>
#include <thread>

namespace klt::AsyncCommand {

namespace {

void runWhile(const std::function<void(std::stop_token)>& work, const std::function<void()>& whileRunning,
              const std::function<void()>& atEnd) {
    std::exception_ptr failure;
    std::jthread worker([&](std::stop_token stop) {
        try {
            work(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        atEnd();
    });
    whileRunning();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

void run(const std::function<void(std::stop_token)>& work) {
    runWhile(
        work, [] {}, [] {});
}

void run(const std::function<void(std::stop_token)>& work, const std::function<void()>& onInterrupt) {
    InterruptSignals::Waiter waiter;
    runWhile(
        work,
        [&] {
            while (waiter.wait())
                onInterrupt();
        },
        [&] { waiter.wake(); });
}

}  // namespace klt::AsyncCommand
