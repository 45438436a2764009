#include "Support/Xvfb.h"

#include "Platform/ProcessList.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>

namespace klt {
namespace {

using namespace std::chrono_literals;

// A program ended by a signal while it holds an X server ends the server too,
// be it held or detached.
TEST(XvfbTest, ASignalEndsTheServersOfTheProcess) {
    test::TempFolder folder;
    const std::filesystem::path pids = folder / "pids";
    EXPECT_EXIT(
        {
            test::Xvfb::endAllOnSignals();
            test::Xvfb held("320x200x24", folder / "xvfb.log");
            test::Xvfb detached("320x200x24", folder / "xvfb.log");
            detached.detach();
            test::writeFile(pids, std::to_string(held.pid()) + " " + std::to_string(detached.pid()));
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    std::istringstream text(test::readFile(pids));
    for (pid_t pid; text >> pid;) {
        for (int i = 0; i < 100 && ProcessList::isAlive(pid); ++i)
            std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(ProcessList::isAlive(pid)) << pid;
        if (ProcessList::isAlive(pid))
            ::kill(pid, SIGKILL);
    }
}

}  // namespace
}  // namespace klt
