/*
 * Checks what ProcessList reads about processes, using the test program itself and children
 * started for the purpose. Children are observed while running, as zombies and after wait has
 * reaped them, so the order of kill, wait and query matters. For a process that is gone the
 * queries give an empty result and do not throw.
 */
#include "Platform/ProcessList.h"

#include "Platform/ChildProcess.h"
#include "Support/MemoryHolder.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace klt {
namespace {

using namespace std::chrono_literals;

TEST(ProcessListTest, ListsAscendingAndReadsOwnProcess) {
    std::vector<pid_t> pids = ProcessList::pids();
    EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    EXPECT_EQ(ProcessList::executablePath(::getpid()), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(ProcessList::executablePath(2).has_value());  // kernel thread
}

TEST(ProcessListTest, ReadsArgumentsAndEnvironmentWithoutEmptyStrings) {
    // The ":" after sleep keeps the shell from replacing itself with sleep, which would change the
    // arguments being read. One argument is empty, and so is the value of LEER.
    ChildProcess child =
        ChildProcess::start({"/bin/sh", {"-c", "sleep 30; :", "", "s"}, {{"A", "1"}, {"LEER", ""}}, {}, -1});
    // The new program's argument area is filled in a moment after the start returns.
    for (int i = 0; i < 300 && ProcessList::arguments(child.pid()).value_or(std::vector<std::string>{}).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    // The empty argument is left out, so "s" moves up a place. LEER stays in the environment
    // because its entry "LEER=" is not an empty string.
    EXPECT_EQ(ProcessList::arguments(child.pid()), (std::vector<std::string>{"/bin/sh", "-c", "sleep 30; :", "s"}));
    EXPECT_EQ(ProcessList::environment(child.pid()), (std::vector<std::string>{"A=1", "LEER="}));
    child.kill();
    child.wait();
    EXPECT_FALSE(ProcessList::arguments(child.pid()).has_value());
}

TEST(ProcessListTest, ZombiesAreNotAlive) {
    EXPECT_TRUE(ProcessList::isAlive(::getpid()));
    ChildProcess child = ChildProcess::start({"/bin/true", {}, {}, {}, -1});
    // Not reaped yet: the ended child stays a zombie until the handle looks.
    std::string stat = "/proc/" + std::to_string(child.pid()) + "/stat";
    // In the stat file the state letter follows the program name in brackets, so ") Z " marks a
    // zombie. The wait gives up after about two seconds.
    for (int i = 0; i < 200 && test::readFile(stat).find(") Z ") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    // This must come before wait, which reaps the child and so removes the zombie.
    EXPECT_FALSE(ProcessList::isAlive(child.pid()));
    EXPECT_EQ(child.wait(), 0);
    EXPECT_FALSE(ProcessList::isAlive(child.pid()));
    EXPECT_FALSE(ProcessList::isAlive(0));
}

TEST(ProcessListTest, KillEndsTheProcessAndSparesGroups) {
    ChildProcess child = ChildProcess::start({"/bin/sleep", {"30"}, {}, {}, -1});
    ProcessList::kill(child.pid());
    // For a child ended by a signal, wait returns the signal's number.
    EXPECT_EQ(child.wait(), SIGKILL);
    ProcessList::kill(child.pid());  // gone already
    ProcessList::kill(0);  // would be our own group
    ProcessList::kill(-1);  // would be every process we may signal
    // Getting here at all shows that 0 and -1 were not passed on to the system as they stand.
    EXPECT_TRUE(ProcessList::isAlive(::getpid()));
}

TEST(ProcessListTest, UsageCountsOwnMemoryAndCPUTime) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    test::MemoryHolder holder(160);
    std::optional<ProcessList::Usage> held = ProcessList::usage(holder.pid());
    ASSERT_TRUE(held.has_value());
    EXPECT_GE(held->footprintBytes, 160 * MiB);
    // The 20 MiB above the held amount leave room for the holding program itself.
    EXPECT_LT(held->footprintBytes, 180 * MiB);
    EXPECT_EQ(ProcessList::name(holder.pid()), "dd");

    // A busy machine may give the child little time: wait until it has used
    // some, then no single-threaded process can have used more than it lived.
    auto started = std::chrono::steady_clock::now();
    ChildProcess busy = ChildProcess::start({"/bin/sh", {"-c", "while :; do :; done"}, {}, {}, -1});
    std::optional<ProcessList::Usage> spinning;
    // Ends when the child has used 200 ms of CPU time, when it can no longer be read, or after 30
    // seconds.
    do {
        std::this_thread::sleep_for(100ms);
        spinning = ProcessList::usage(busy.pid());
    } while (spinning && spinning->cpuNanoseconds < 200'000'000u && std::chrono::steady_clock::now() - started < 30s);
    // Started before the child and read after the last usage figure, this span is never shorter
    // than the time measured. The extra 10 ms below allow for coarse CPU accounting.
    auto lived = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(spinning.has_value());
    EXPECT_GE(spinning->cpuNanoseconds, 200'000'000u);
    EXPECT_LE(spinning->cpuNanoseconds, static_cast<std::uint64_t>(lived.count()) + 10'000'000u);
    busy.kill();
    busy.wait();

    EXPECT_FALSE(ProcessList::usage(busy.pid()).has_value());
    EXPECT_EQ(ProcessList::name(busy.pid()), "");
}

}  // namespace
}  // namespace klt
