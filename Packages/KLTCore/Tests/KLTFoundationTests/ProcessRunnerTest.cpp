/*
 * Checks how child processes are started, fed, logged, timed out, cancelled and reaped, using real
 * programs such as /bin/sh and /bin/sleep. Most tests go through a helper that runs a shell script
 * in a fixed small environment; the others call run or spawn directly for a time-out, a stop
 * request or a working folder. Output either comes back in the result or goes to a log file, never
 * both. Tests that end a child early then read /proc, so they need Linux, to see that no child is
 * left. Several depend on short sleeps, with wide upper bounds for slow machines.
 */
#include "KLTFoundation/ProcessRunner.h"

#include "Platform/Cancellation.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cctype>
#include <csignal>
#include <fstream>
#include <thread>

namespace klt {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::ThrowsMessage;

// PATH has to be given because the child inherits nothing; the scripts call sleep and cat by their
// bare names.
const ProcessRunner::Environment plain{{"PATH", "/usr/bin:/bin"}};

// Without a log the output comes back in the result. With check set, a status other than 0 throws
// instead of being returned.
ProcessRunner::Result shell(const std::string& script, const std::optional<std::filesystem::path>& log = {},
                            bool check = false) {
    return ProcessRunner().run("/bin/sh", {"-c", script}, plain, {.logFile = log, .check = check});
}

// Children of this process; empty once every child has ended and been reaped.
std::string children() {
    // The kernel lists children per thread that started them, so every thread of this process has
    // to be asked. A file that can no longer be opened simply adds nothing.
    std::string all;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");  // a thread may end meanwhile
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

// Polls for about three seconds at most, since a child may be reaped shortly after the call under
// test has returned.
bool childrenGone() {
    for (int i = 0; i < 300 && !children().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    return children().empty();
}

TEST(ProcessRunnerTest, EnvironmentIsReplacedAndStdinIsEmpty) {
    // Set in this process only to show that it does not reach the child: env prints exactly the
    // two variables passed in, sorted by name although WINEPREFIX is given first.
    test::ScopedEnv inherited("KLT_TEST_INHERITED", "ja");
    auto result = ProcessRunner().run("/usr/bin/env", {}, {{"WINEPREFIX", "/p"}, {"LANG", "de_DE.UTF-8"}});
    EXPECT_EQ(result.output, "LANG=de_DE.UTF-8\nWINEPREFIX=/p\n");
    EXPECT_TRUE(result.succeeded());

    // Reading standard input ends at once.
    EXPECT_EQ(shell("cat; echo Ende").output, "Ende\n");
}

TEST(ProcessRunnerTest, CollectsBothStreamsWithoutLog) {
    // Octal 377 is the byte FF, which cannot occur in UTF-8 and so comes back as U+FFFD. Standard
    // error keeps its place after the earlier line of standard output.
    auto result = shell("echo aus; echo fehler >&2; printf 'kaputt \\377\\n'");
    EXPECT_EQ(result.output, "aus\nfehler\nkaputt \xEF\xBF\xBD\n");
}

TEST(ProcessRunnerTest, LogGetsHeaderAndAppendsAcrossRuns) {
    test::TempFolder folder;
    // Neither "logs" nor "neu" exists yet, so the run has to create both folders before it opens
    // the file.
    auto log = folder / "logs/neu/wine-setup.log";
    EXPECT_EQ(shell("echo eins; echo zwei >&2", log).output, "");
    EXPECT_EQ(ProcessRunner().run("/bin/true", {}, plain, {.logFile = log}).output, "");
    // An empty argument keeps its blank.
    EXPECT_EQ(ProcessRunner().run("/bin/true", {"", "x"}, plain, {.logFile = log}).output, "");

    // Each header: line feed, "=== ", "2024-05-01 12:34:56 +0000", program and arguments.
    std::string contents = test::readFile(log);
    // A header starts with 30 characters of fixed length: 5 for the line feed and "=== ", then 25
    // for the time stamp with its zone. This lets the checks below compute every position although
    // the time itself is unknown.
    auto header = [](const std::string& text, std::size_t at) {
        std::string stamp = text.substr(at + 5, 25);
        bool digits = std::isdigit(static_cast<unsigned char>(stamp[0])) && stamp[4] == '-' && stamp[7] == '-' &&
                      stamp[10] == ' ' && stamp[13] == ':' && stamp[16] == ':';
        return text.compare(at, 5, "\n=== ") == 0 && digits && stamp.substr(19) == " +0000";
    };
    // A blank stands between the program and the joined arguments, so no arguments leave
    // "/bin/true " with its blank at the end. The empty argument followed by "x" gives two blanks
    // in a row.
    const std::string first = " /bin/sh -c echo eins; echo zwei >&2\neins\nzwei\n", second = " /bin/true \n",
                      third = " /bin/true  x\n";
    // Fatal, because the substr calls below throw when the text is shorter than their start.
    ASSERT_EQ(contents.size(), 30 + first.size() + 30 + second.size() + 30 + third.size()) << contents;
    EXPECT_TRUE(header(contents, 0)) << contents;
    EXPECT_EQ(contents.substr(30, first.size()), first);
    EXPECT_TRUE(header(contents, 30 + first.size())) << contents;
    EXPECT_EQ(contents.substr(60 + first.size(), second.size()), second);
    EXPECT_TRUE(header(contents, 60 + first.size() + second.size())) << contents;
    EXPECT_EQ(contents.substr(90 + first.size() + second.size()), third);
}

TEST(ProcessRunnerTest, WritersOfOneLogKeepEachOthersLines) {
    test::TempFolder folder;
    auto log = test::writeFile(folder / "wine.log", "früher\n");
    // The spawned shell keeps the log open while a second run writes to it. After 100 ms "eins"
    // should be there and "zwei" still 200 ms away, so the second header and "drei" land in
    // between. If the writers did not append, "zwei" would go to the first shell's old position
    // and overwrite them.
    ChildProcess store = ProcessRunner().spawn("/bin/sh", {"-c", "echo eins; sleep 0.3; echo zwei"}, plain, {}, log);
    std::this_thread::sleep_for(100ms);
    shell("echo drei", log);
    EXPECT_EQ(store.wait(), 0);

    std::string contents = test::readFile(log);
    EXPECT_EQ(contents.rfind("früher\n\n=== ", 0), 0u) << contents;
    EXPECT_THAT(contents, HasSubstr("/bin/sh -c echo eins; sleep 0.3; echo zwei\neins\n"));
    EXPECT_THAT(contents, HasSubstr("/bin/sh -c echo drei\ndrei\nzwei\n"));
}

TEST(ProcessRunnerTest, CheckedFailureCarriesTheTailOfTheOutput) {
    EXPECT_EQ(shell("echo kaputt; exit 3").status, 3);
    EXPECT_FALSE(shell("exit 3").succeeded());

    try {
        shell("echo kaputt; exit 3", {}, true);
        FAIL() << "no failure";
    } catch (const ProcessRunner::Failure& failure) {
        // The message names the program by its file name, "sh", whereas the log header has the
        // full path. The output follows on its own line.
        EXPECT_STREQ(failure.what(), "sh -c echo kaputt; exit 3 endete mit Status 3\nkaputt\n");
        EXPECT_EQ(failure.status, 3);
        EXPECT_EQ(failure.command, "sh -c echo kaputt; exit 3");
    }

    // 2500 two-byte characters and a final "x": the message keeps the last 2000 characters.
    std::string script = "i=0; while [ $i -lt 2500 ]; do printf 'ä'; i=$((i+1)); done; printf x; exit 1";
    try {
        shell(script, {}, true);
        FAIL() << "no failure";
    } catch (const ProcessRunner::Failure& failure) {
        // The limit counts characters, not bytes: 1999 times "ä" plus "x" makes 2000 characters in
        // 3999 bytes. Cutting at 2000 bytes would split an "ä" in half. The exception's output
        // field still holds all 2 * 2500 + 1 = 5001 bytes.
        std::string tail;
        for (int i = 0; i < 1999; ++i)
            tail += "ä";
        EXPECT_EQ(std::string(failure.what()), "sh -c " + script + " endete mit Status 1\n" + tail + "x");
        EXPECT_EQ(failure.output.size(), 5001u);
    }

    // With a log file the output stays in the file; the line feed stays in the message.
    test::TempFolder folder;
    EXPECT_THAT([&] { shell("echo kaputt; exit 2", folder / "x.log", true); },
                ThrowsMessage<ProcessRunner::Failure>("sh -c echo kaputt; exit 2 endete mit Status 2\n"));
}

TEST(ProcessRunnerTest, TimeoutTerminatesTheChild) {
    auto started = ChildProcess::Clock::now();
    try {
        ProcessRunner().run("/bin/sleep", {"30"}, plain, {.timeout = 500ms});
        FAIL() << "no time-out";
    } catch (const ProcessRunner::Timeout& timeout) {
        // The message shows whole seconds, rounded down, so 500 ms reads as 0 s and 1500 ms
        // further below as 1 s. The limit field keeps the exact value.
        EXPECT_STREQ(timeout.what(), "sleep 30 brauchte länger als 0 s");
        EXPECT_EQ(timeout.limit, 500ms);
    }
    auto took = ChildProcess::Clock::now() - started;
    // The lower bound shows that the child got its full time, the upper one that nobody waited for
    // the 30 second sleep.
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 5s);
    EXPECT_TRUE(childrenGone());  // terminated and reaped

    EXPECT_STREQ(ProcessRunner::Timeout("wine wineboot -u", 1500ms).what(), "wine wineboot -u brauchte länger als 1 s");
    // A child that ends before its time-out returns normally.
    EXPECT_EQ(ProcessRunner().run("/bin/sh", {"-c", "exit 4"}, plain, {.timeout = 10s}).status, 4);
    // So does one beyond the clock's range.
    EXPECT_EQ(
        ProcessRunner().run("/bin/sh", {"-c", "exit 4"}, plain, {.timeout = std::chrono::milliseconds::max()}).status,
        4);
}

TEST(ProcessRunnerTest, EndingJustAtTheTimeoutGivesOneOutcome) {
    // The sleep and the limit are both 50 ms, so either may win and neither count is fixed. What
    // must hold is that each run gives a normal result or a Timeout, and that the child is reaped
    // in both cases.
    int ended = 0, timedOut = 0;
    for (int i = 0; i < 20; ++i) {
        try {
            EXPECT_EQ(ProcessRunner().run("/bin/sleep", {"0.05"}, plain, {.timeout = 50ms}).status, 0);
            ++ended;
        } catch (const ProcessRunner::Timeout&) {
            ++timedOut;
        }
    }
    EXPECT_EQ(ended + timedOut, 20);
    EXPECT_TRUE(childrenGone());
}

TEST(ProcessRunnerTest, StopRequestTerminatesTheChild) {
    // Declared before the thread that uses it by reference: the jthread is destroyed first and
    // joins, so the source outlives it.
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    EXPECT_THROW(ProcessRunner().run("/bin/sleep", {"30"}, plain, {}, stop.get_token()), Cancelled);
    EXPECT_TRUE(childrenGone());
}

TEST(ProcessRunnerTest, MissingProgramFailsToLaunchAfterTheHeader) {
    test::TempFolder folder;
    auto log = folder / "wine.log";
    // Shared by run and spawn, with and without a log, since all of them must report a failed
    // launch in the same way.
    const auto launchError = ThrowsMessage<Error>(HasSubstr("/bin/wine kann nicht gestartet werden"));
    EXPECT_THAT([&] { ProcessRunner().run(folder / "bin/wine", {"wineboot"}, plain, {.logFile = log}); }, launchError);
    // The header is written before the launch, so the log shows what was attempted even though no
    // process came up.
    EXPECT_THAT(test::readFile(log), HasSubstr("/bin/wine wineboot\n"));
    EXPECT_THAT([&] { ProcessRunner().spawn(folder / "bin/wine", {}, plain, {}, log); }, launchError);
    EXPECT_THAT([&] { ProcessRunner().run(folder / "bin/wine", {}, plain); }, launchError);

    // A log folder that cannot be made: nothing starts.
    test::writeFile(folder / "datei", "");
    // "datei" is a regular file, so no folder of that name can be made to hold x.log.
    EXPECT_THAT([&] { ProcessRunner().run("/bin/true", {}, plain, {.logFile = folder / "datei/x.log"}); },
                ThrowsMessage<Error>(HasSubstr("/datei kann nicht angelegt werden")));
}

TEST(ProcessRunnerTest, GrandchildHoldingThePipeDoesNotHangTheRun) {
    auto started = ChildProcess::Clock::now();
    // The background sleep inherits the output pipe and keeps it open for 30 seconds after the
    // shell has ended. A run that waited for the end of the pipe would hang that long. The shell
    // prints the process id of the sleep, which follows the 7 characters of "vorher" and its line
    // feed and is used to kill the leftover.
    auto result = shell("echo vorher; sleep 30 & echo $!");
    EXPECT_LT(ChildProcess::Clock::now() - started, 5s);
    ASSERT_EQ(result.output.rfind("vorher\n", 0), 0u) << result.output;
    ::kill(std::stoi(result.output.substr(7)), SIGKILL);
}

TEST(ProcessRunnerTest, SpawnedProcessBelongsToTheCaller) {
    test::TempFolder folder;
    ChildProcess child = ProcessRunner().spawn("/bin/sleep", {"30"}, plain, folder.path(), folder / "logs/store.log");
    EXPECT_TRUE(child.isRunning());
    EXPECT_THAT(test::readFile(folder / "logs/store.log"), HasSubstr(" /bin/sleep 30\n"));
    child.terminate();
    // For a child ended by a signal, wait gives the bare signal number, not 128 plus the number as
    // a shell would.
    EXPECT_EQ(child.wait(), SIGTERM);
}

}  // namespace
}  // namespace klt
