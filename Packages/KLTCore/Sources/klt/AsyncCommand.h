#pragma once

#include <functional>
#include <stop_token>

namespace klt::AsyncCommand {

// Runs a long command on a worker thread of its own while the calling (main)
// thread waits for its end; what the work throws is thrown again here.
void run(const std::function<void(std::stop_token)>& work);

}  // namespace klt::AsyncCommand
