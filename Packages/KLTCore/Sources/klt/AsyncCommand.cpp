#include "klt/AsyncCommand.h"

#include <exception>
#include <thread>

namespace klt::AsyncCommand {

void run(const std::function<void(std::stop_token)>& work) {
    std::exception_ptr failure;
    std::jthread worker([&](std::stop_token stop) {
        try {
            work(stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace klt::AsyncCommand
