/*
 * Runs real system programs through ChildProcess and checks what they inherit, how their end is
 * reported and that none is left as a zombie. Output travels through an OutputPipe: the child gets
 * the write end, the parent closes its own copy, and wait collects the bytes when it is handed the
 * pipe. The tests change signal settings of their own process on purpose and put them back.
 */
#include "Platform/ChildProcess.h"

#include "Platform/Cancellation.h"
#include "Platform/Error.h"
#include "Platform/OutputPipe.h"
#include "Support/TempFolder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>
#include <sstream>
#include <thread>

namespace klt {
namespace {

using namespace std::chrono_literals;
using ::testing::ThrowsMessage;

ChildProcess shell(const std::string& script, OutputPipe& pipe) {
    ChildProcess child =
        ChildProcess::start({"/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}}, {}, pipe.writeEnd()});
    // As long as the parent holds a write end open, the reading side sees no end of file, even
    // after the child has exited.
    pipe.closeWriteEnd();
    return child;
}

std::string outputOf(const std::string& script) {
    OutputPipe pipe;
    ChildProcess child = shell(script, pipe);
    EXPECT_EQ(child.wait(std::nullopt, {}, &pipe), 0);
    return pipe.bytes();
}

// True once /proc no longer knows the pid, that is the child was reaped.
bool disappears(pid_t pid) {
    // Up to 200 checks 10 ms apart, about two seconds. A child that has ended but was not reaped
    // keeps its /proc entry, so a zombie counts as still there.
    for (int i = 0; i < 200; ++i) {
        if (!std::filesystem::exists("/proc/" + std::to_string(pid)))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(ChildProcessTest, ChildStartsClean) {
    // A descriptor without close-on-exec, a blocked and an ignored signal: none reach the child.
    int leaked = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the standard streams, which the child has open anyway; a higher number is
    // needed to tell a leak.
    ASSERT_GE(leaked, 3);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    auto oldHandler = std::signal(SIGUSR2, SIG_IGN);

    // Prints "leaked" if the descriptor is open in the child, then where standard input leads. The
    // fifth field of /proc/PID/stat is the process group; if it equals the shell's own pid, the
    // child leads a group of its own.
    std::string output =
        outputOf("[ -e /proc/self/fd/" + std::to_string(leaked) +
                 " ] && echo leaked;"
                 "readlink /proc/$$/fd/0; set -- $(cat /proc/$$/stat); [ \"$5\" = \"$$\" ] && echo own-group");
    OutputPipe pipe;
    // Here /proc/self is grep itself, so the masks it prints are those it was started with, with
    // no shell in between.
    ChildProcess grep =
        ChildProcess::start({"/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {}, {}, pipe.writeEnd()});
    pipe.closeWriteEnd();
    grep.wait(std::nullopt, {}, &pipe);

    // Restored once both children have run and before the results are checked, so that later tests
    // see the usual settings.
    std::signal(SIGUSR2, oldHandler);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(leaked);
    EXPECT_EQ(output, "/dev/null\nown-group\n");
    // Bit n-1 stands for signal n. The C library keeps its own two real-time
    // signals (32, 33) ignored in a spawned child; programs built on it take
    // them over at start. Every standard signal has its default.
    std::istringstream lines(pipe.bytes());
    std::string name, blockedMask, ignoredMask;
    // Each line is a name and a hexadecimal mask separated by white space, the blocked signals
    // first and the ignored ones second.
    lines >> name >> blockedMask >> name >> ignoredMask;
    EXPECT_EQ(std::stoull(blockedMask, nullptr, 16), 0u);
    // The mask 0x7FFFFFFF keeps bits 0 to 30, which are signals 1 to 31, and leaves out the two
    // real-time signals.
    EXPECT_EQ(std::stoull(ignoredMask, nullptr, 16) & 0x7FFFFFFFu, 0u) << ignoredMask;
}

TEST(ChildProcessTest, EnvironmentAndWorkingFolderAreExactlyTheGivenOnes) {
    test::TempFolder folder;
    // Set in this process but not passed on; if the child inherited anything, the exact comparison
    // of env's output would fail.
    test::ScopedEnv inherited("KLT_TEST_INHERITED", "ja");
    OutputPipe pipe;
    ChildProcess child =
        ChildProcess::start({"/usr/bin/env", {}, {{"A", "1"}, {"B", "zwei drei"}}, folder.path(), pipe.writeEnd()});
    pipe.closeWriteEnd();
    EXPECT_EQ(child.wait(std::nullopt, {}, &pipe), 0);
    EXPECT_EQ(pipe.bytes(), "A=1\nB=zwei drei\n");

    // Without a given folder the child starts in the current folder of this process.
    EXPECT_EQ(outputOf("pwd"), std::filesystem::current_path().string() + "\n");
    OutputPipe second;
    ChildProcess inFolder = ChildProcess::start({"/bin/pwd", {}, {}, folder.path(), second.writeEnd()});
    second.closeWriteEnd();
    inFolder.wait(std::nullopt, {}, &second);
    EXPECT_EQ(second.bytes(), folder.path().string() + "\n");
}

// A normal end and a death by signal come back through the same number: "exit 3" gives 3, a
// terminated sleep gives SIGTERM.
TEST(ChildProcessTest, StatusIsExitStatusOrSignalNumber) {
    OutputPipe pipe;
    ChildProcess exits = shell("exit 3", pipe);
    EXPECT_EQ(exits.wait(), 3);
    EXPECT_FALSE(exits.isRunning());
    EXPECT_EQ(exits.terminationStatus(), 3);

    ChildProcess sleeper = ChildProcess::start({"/bin/sleep", {"30"}, {}, {}, -1});
    EXPECT_TRUE(sleeper.isRunning());
    sleeper.terminate();
    EXPECT_EQ(sleeper.wait(), SIGTERM);

    // This shell ignores SIGTERM; SIGKILL can be neither ignored nor trapped.
    ChildProcess stubborn = ChildProcess::start({"/bin/sh", {"-c", "trap '' TERM; sleep 30"}, {}, {}, -1});
    stubborn.kill();
    EXPECT_EQ(stubborn.wait(), SIGKILL);
}

TEST(ChildProcessTest, WaitEndsAtDeadlineAndOnStop) {
    ChildProcess sleeper = ChildProcess::start({"/bin/sleep", {"30"}, {}, {}, -1});
    auto started = ChildProcess::Clock::now();
    // Running into the deadline gives an empty optional and leaves the child alone, which is why
    // it can be waited for again below.
    EXPECT_EQ(sleeper.wait(started + 200ms, {}), std::nullopt);
    EXPECT_GE(ChildProcess::Clock::now() - started, 200ms);
    EXPECT_TRUE(sleeper.isRunning());

    std::stop_source stop;
    // The thread uses `stop` by reference; being declared later, it is joined before `stop` is
    // destroyed.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    EXPECT_THROW(sleeper.wait(std::nullopt, stop.get_token()), Cancelled);
    // Cancelling ends the wait and not the child, so it still has to be killed and waited for.
    sleeper.kill();
    EXPECT_EQ(sleeper.wait(), SIGKILL);
}

TEST(ChildProcessTest, DroppedChildrenAreReaped) {
    pid_t pid;
    {
        ChildProcess child = ChildProcess::start({"/bin/true", {}, {}, {}, -1});
        // The pid has to be noted while the object exists; the child is then dropped without any
        // wait.
        pid = child.pid();
    }
    EXPECT_TRUE(disappears(pid));

    ChildProcess moved = ChildProcess::start({"/bin/sleep", {"30"}, {}, {}, -1});
    ChildProcess owner = std::move(moved);
    owner.kill();
    pid = owner.pid();
    // Assigning over `owner` drops the killed sleep, which must be reaped just like a destroyed
    // one, and the new child must still be waitable.
    owner = ChildProcess::start({"/bin/true", {}, {}, {}, -1});
    EXPECT_TRUE(disappears(pid));
    EXPECT_EQ(owner.wait(), 0);
}

TEST(ChildProcessTest, MissingProgramIsALaunchError) {
    // The failure is thrown by start itself and does not show up as an exit status later.
    EXPECT_THAT(
        [] {
            ChildProcess::start({"/nonexistent/programm", {}, {}, {}, -1});
        },
        ThrowsMessage<Error>("Programm /nonexistent/programm kann nicht gestartet werden: "
                             "Datei oder Verzeichnis nicht gefunden"));
}

// posix_spawn says ENOENT for a missing working folder too, which would blame the program.
TEST(ChildProcessTest, MissingWorkingFolderIsNamed) {
    EXPECT_THAT(
        [] {
            ChildProcess::start({"/bin/true", {}, {}, "/nonexistent/ordner", -1});
        },
        ThrowsMessage<Error>(
            "Programm /bin/true kann nicht gestartet werden: Arbeitsordner /nonexistent/ordner fehlt"));
}

TEST(ChildProcessTest, PipeTakesOnlyWhatWaitsWhenTheChildEnds) {
    // The background sleep keeps the pipe's write end open after the shell exits.
    OutputPipe pipe;
    // The shell prints the pid of its background sleep, so the output is "vorher", a line break
    // and that number.
    ChildProcess child = shell("echo vorher; sleep 30 & echo $!", pipe);
    auto started = ChildProcess::Clock::now();
    EXPECT_EQ(child.wait(std::nullopt, {}, &pipe), 0);
    EXPECT_LT(ChildProcess::Clock::now() - started, 5s);
    // The sleep still holds the write end, so the pipe has not reached its end although wait
    // returned what was in it.
    EXPECT_FALSE(pipe.ended());
    std::string output = pipe.bytes();
    // rfind with position 0 tests for a prefix. "vorher\n" has 7 characters, so the pid starts at
    // index 7; it is needed to end the sleep, which would otherwise run on.
    ASSERT_EQ(output.rfind("vorher\n", 0), 0u) << output;
    ::kill(std::stoi(output.substr(7)), SIGKILL);
}

}  // namespace
}  // namespace klt
