/*
 * Checks that AsyncCommand::run keeps its caller blocked until work on another thread is done, and
 * that an exception of the work comes out of run.
 */
#include "klt/AsyncCommand.h"

#include "klt/CommandError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace klt {
namespace {

TEST(AsyncCommandTest, TheWorkRunsOnAWorkerWhileTheCallerWaits) {
    std::thread::id worker;
    bool finished = false;
    AsyncCommand::run([&](std::stop_token) {
        // Were run to return early, the checks below would find finished still false during these
        // 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        worker = std::this_thread::get_id();
        finished = true;
    });
    EXPECT_TRUE(finished);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(AsyncCommandTest, TheWorksFailureReachesTheCaller) {
    EXPECT_THAT([] { AsyncCommand::run([](std::stop_token) { throw CommandError("Spiel fehlt"); }); },
                ::testing::ThrowsMessage<CommandError>("Spiel fehlt"));
}

}  // namespace
}  // namespace klt
