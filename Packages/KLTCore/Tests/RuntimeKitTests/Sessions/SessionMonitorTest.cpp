/*
 * Runs SessionMonitor on live processes and on log files that grow, shrink and change places, and
 * compares the returned samples with the lines appended to the CSV file. A monitor carries state
 * from one sample to the next: the CPU figure covers the time since the previous sample, and log
 * hits come from the text gained since then. The tests therefore create the monitor first, change
 * the world, and then sample, in that order. A sample that cannot be completed returns nothing and
 * leaves the CSV file as it was.
 */
#include "RuntimeKit/Sessions/SessionMonitor.h"

#include "Platform/ChildProcess.h"
#include "Support/MemoryHolder.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <clocale>
#include <ctime>
#include <fstream>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Hits = std::map<std::string, int64_t>;
using ::testing::MatchesRegex;

// "(" is no valid regular expression, so "kaputt" gets neither a CSV column nor hits. Of the other
// two, "shader" has a warning threshold of 100 and "stutter" has none.
Recipe::Measurement measurement(std::optional<std::string> logGlob) {
    return {"game.exe", std::move(logGlob),
            std::vector<Recipe::Measurement::Pattern>{
                {"shader", "shader", 100}, {"kaputt", "(", 1}, {"stutter", "^stutter", std::nullopt}}};
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next sample reads it.
void append(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::app | std::ios::binary) << text;
}

std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> result;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Sets the age explicitly, so which log is newest does not depend on how quickly the test writes
// its files or how fine the file system's timestamps are.
void setModified(const fs::path& file, int secondsAgo) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

TEST(SessionMonitorTest, WritesHeaderAndLinesWithoutTheProcessLocale) {
    test::TempFolder folder;
    // POSIX TZ strings count westwards, hence the minus sign for a zone east of UTC. The C library
    // takes the new value over with tzset.
    test::ScopedEnv zone("TZ", "UTC-2");  // two hours east of UTC, no daylight saving
    ::tzset();
    test::MemoryHolder holder(160);
    const fs::path csv = folder / "session-1/metrics.csv";
    // The last argument decides whether an existing CSV file is continued (true) or begun anew
    // (false). The header is there right after construction, before any sample.
    SessionMonitor monitor(holder.pid(), measurement(std::nullopt), Variables{}, csv, false);
    EXPECT_EQ(test::readFile(csv), "zeit,minute,footprint_mb,cpu_pct,swapins,shader,stutter\n");

    // German number formatting has a decimal comma, which would split a value such as 165.2 into
    // two CSV columns. The locale is reset before the first assertion, so a failing one cannot
    // leave it set for later tests. A null result means the locale is not installed, and the test
    // would prove nothing.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    std::optional<SessionMonitor::Sample> sample = monitor.sample();
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(german, nullptr);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->minute, 0);
    // A first sample has no earlier one to measure from, so the CPU share is 0.
    EXPECT_EQ(sample->cpuPercent, 0);
    EXPECT_TRUE(sample->logHits.empty());
    EXPECT_GE(sample->footprintMB, 160);
    EXPECT_LT(sample->footprintMB, 180);
    EXPECT_LT(sample->swapIns, 1'000'000u);

    // 7200 is the two hours of the zone above, and the remainder drops whole days: 23:30:00 UTC is
    // 84600, plus 7200 is 91800, modulo 86400 is 5400, which prints as 01:30:00.
    long local = (static_cast<long>(sample->time.secondsSince1970) + 7200) % 86400;
    char zeit[16];
    std::snprintf(zeit, sizeof zeit, "%02ld:%02ld:%02ld", local / 3600, local / 60 % 60, local % 60);
    std::vector<std::string> written = lines(csv);
    ASSERT_EQ(written.size(), 2u);
    // The footprint pattern admits 160.0 to 179.9, matching the bounds checked above. The pattern
    // columns read 0 although logHits is empty.
    EXPECT_THAT(written[1], MatchesRegex(std::string(zeit) + ",0,1[67][0-9]\\.[0-9],0\\.0,[0-9]+,0,0"));

    // A comeback appends under the same header; without measurement only the fixed columns.
    SessionMonitor again(holder.pid(), measurement(std::nullopt), Variables{}, csv, true);
    ASSERT_TRUE(again.sample().has_value());
    EXPECT_EQ(lines(csv).size(), 3u);
    EXPECT_EQ(lines(csv)[0], "zeit,minute,footprint_mb,cpu_pct,swapins,shader,stutter");
    // Starting anew on the same path drops the three lines written so far, and without a
    // measurement the header ends after the fixed columns.
    SessionMonitor plain(holder.pid(), std::nullopt, Variables{}, csv, false);
    EXPECT_EQ(test::readFile(csv), "zeit,minute,footprint_mb,cpu_pct,swapins\n");
    // Continuing a file that does not exist yet still has to write the header.
    SessionMonitor fresh(holder.pid(), std::nullopt, Variables{}, folder / "other/metrics.csv", true);
    EXPECT_EQ(test::readFile(folder / "other/metrics.csv"), "zeit,minute,footprint_mb,cpu_pct,swapins\n");
}

TEST(SessionMonitorTest, CPUPercentOfOneCoreBetweenSamples) {
    test::TempFolder folder;
    ChildProcess busy = ChildProcess::start({"/bin/sh", {"-c", "while :; do :; done"}, {}, {}, -1});
    ChildProcess sleeper = ChildProcess::start({"/bin/sleep", {"30"}, {}, {}, -1});
    SessionMonitor busyMonitor(busy.pid(), std::nullopt, Variables{}, folder / "busy.csv", false);
    SessionMonitor sleeperMonitor(sleeper.pid(), std::nullopt, Variables{}, folder / "sleeper.csv", false);
    // The share the spinning process really got, from the kernel's CPU clock
    // of the process: on a loaded machine it can be far below one core.
    clockid_t busyClock;
    ASSERT_EQ(clock_getcpuclockid(busy.pid(), &busyClock), 0);
    auto seconds = [](clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    // Both clocks are read before the first sample and again after the second, so the reference
    // interval encloses the one the monitor measures.
    const double cpuBefore = seconds(busyClock), wallBefore = seconds(CLOCK_MONOTONIC);
    // These first samples set the starting point; the CPU shares checked below come from the
    // second ones.
    ASSERT_TRUE(busyMonitor.sample() && sleeperMonitor.sample());
    std::this_thread::sleep_for(1s);
    std::optional<SessionMonitor::Sample> spinning = busyMonitor.sample();
    std::optional<SessionMonitor::Sample> sleeping = sleeperMonitor.sample();
    // CPU seconds per elapsed second, as a percentage of one core: 0.6 s of CPU time in 1.0 s
    // gives 60.
    const double truth = 100 * (seconds(busyClock) - cpuBefore) / (seconds(CLOCK_MONOTONIC) - wallBefore);
    ASSERT_TRUE(spinning && sleeping);
    // With a share near zero, the tolerance of 10 below would also accept a monitor that reports
    // 0.
    ASSERT_GT(truth, 5);
    EXPECT_NEAR(spinning->cpuPercent, truth, 10);
    EXPECT_LT(sleeping->cpuPercent, 5);

    busy.kill();
    // Waiting ensures that the process has ended before the monitor looks for it again.
    busy.wait();
    EXPECT_FALSE(busyMonitor.sample().has_value());
    EXPECT_EQ(lines(folder / "busy.csv").size(), 3u);  // header and two lines, none for the ended process
    sleeper.kill();
}

TEST(SessionMonitorTest, CountsPatternsInWhatTheNewestLogGained) {
    test::TempFolder folder;
    // The log already holds a match for each pattern, and the first step expects no hits from
    // them: what was there before the monitor does not count.
    const fs::path old = test::writeFile(folder / "logs/a.log", std::string(10'000, 'x') + "\nshader\nstutter\n");
    setModified(old, 60);
    SessionMonitor monitor(::getpid(), measurement("${logs}/*.log"), Variables({{"logs", (folder / "logs").string()}}),
                           folder / "metrics.csv", false);
    struct Step {
        const char* label;
        std::function<void()> change;
        Hits hits;
    };
    // The steps build on each other, so their order matters. Matches are counted, not lines:
    // "shader shader" gives 2. "shader stut" stays at 0 until "ter" and the line end arrive; then
    // the whole line "shader stutter" gives shader 1, and stutter 0 because "^" needs the line
    // start. The rewrite shrinks the log from over 10,000 bytes to 15, so it is read from the
    // start. The last append makes the old log newest again, and its full text holds "shader"
    // twice and "stutter" once.
    const Step steps[] = {
        {"nothing new", [] {}, {}},
        {"appended", [&] { append(old, "shader shader\nstutter\n"); }, {{"shader", 2}, {"stutter", 1}}},
        {"a line still being written waits for its end",
         [&] { append(old, "shader stut"); },
         {{"shader", 0}, {"stutter", 0}}},
        {"the line ended", [&] { append(old, "ter\n"); }, {{"shader", 1}, {"stutter", 0}}},
        {"rewritten shorter from its start",
         [&] {
             test::writeFile(old, "stutter\nshader\n");
             setModified(old, 60);
         },
         {{"shader", 1}, {"stutter", 1}}},
        {"a newer log, from its beginning",
         [&] {
             test::writeFile(folder / "logs/b.log", "stutter shader\n");
             setModified(folder / "logs/b.log", 10);
         },
         {{"shader", 1}, {"stutter", 1}}},
        {"the old log newest again, from its beginning",
         [&] { append(old, "shader\n"); },
         {{"shader", 2}, {"stutter", 1}}},
    };
    for (const Step& step : steps) {
        step.change();
        std::optional<SessionMonitor::Sample> sample = monitor.sample();
        ASSERT_TRUE(sample.has_value()) << step.label;
        EXPECT_EQ(sample->logHits, step.hits) << step.label;
    }
    std::vector<std::string> written = lines(folder / "metrics.csv");
    // The header and one line for each of the seven steps.
    ASSERT_EQ(written.size(), 8u);
    EXPECT_THAT(written[1], MatchesRegex(".*,0,0"));
    EXPECT_THAT(written[2], MatchesRegex(".*,2,1"));

    // A log glob that cannot be resolved follows no log.
    SessionMonitor unnamed(::getpid(), measurement("${missing}/*.log"), Variables{}, folder / "m2.csv", false);
    // A monitor that followed this log after all would now report a hit.
    append(old, "shader\n");
    EXPECT_EQ(unnamed.sample().value().logHits, Hits{});
}

// Adds counts by name. A name not yet in the total starts at 0, and a sample without new log text
// adds nothing.
Hits& operator+=(Hits& total, const Hits& more) {
    for (const auto& [name, count] : more)
        total[name] += count;
    return total;
}

// The writer's output reaches the file in blocks that cut lines anywhere, so
// samples taken while it writes see unfinished lines; and a line of 3 MiB is
// longer than the pieces the log is read in.
TEST(SessionMonitorTest, AFloodingLogIsCountedExactlyLineByLine) {
    test::TempFolder folder;
    const fs::path log = test::writeFile(folder / "game.log", "stutter shader before the monitor\n");
    // Created before the writer starts, so the line already in the log is left out and everything
    // the writer adds is counted.
    SessionMonitor monitor(::getpid(), measurement(log.string()), Variables{}, folder / "metrics.csv", false);
    ChildProcess writer =
        ChildProcess::start({"/bin/sh",
                             {"-c",
                              "yes 'stutter shader shader' | head -n 300000 >>\"$0\"; "
                              "{ printf 'stutter shader'; head -c 3145728 /dev/zero | tr '\\0' a; echo; } >>\"$0\"",
                              log.string()},
                             {{"PATH", "/usr/bin:/bin"}},
                             {},
                             -1});
    Hits total;
    int samples = 0;
    for (bool writing = true; writing; ++samples) {
        // The state is read before the sample. Once the writer is seen to have ended, one more
        // sample still follows and picks up its last bytes; asking afterwards could lose them.
        writing = writer.isRunning();
        total += monitor.sample().value().logHits;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_GT(samples, 2);
    // "^stutter" holds at the start of every line.
    EXPECT_EQ(total, (Hits{{"shader", 600'001}, {"stutter", 300'001}}));
}

// In "(x+x+)+y" a run of x can be split in exponentially many ways, and a backtracking matcher
// tries them when no y follows. Thirty x are enough to reach the time limit.
Recipe::Measurement slowMeasurement(const fs::path& log) {
    return {"game.exe", log.string(),
            std::vector<Recipe::Measurement::Pattern>{{"slow", "(x+x+)+y", std::nullopt},
                                                      {"shader", "shader", std::nullopt}}};
}

TEST(SessionMonitorTest, ALinePastTheTimeLimitCountsAsNoMatch) {
    test::TempFolder folder;
    const fs::path log = test::writeFile(folder / "game.log", "");
    SessionMonitor monitor(::getpid(), slowMeasurement(log), Variables{}, folder / "metrics.csv", false);
    std::vector<std::string> timedOut;
    monitor.setOnTimeOut([&](const std::string& pattern) { timedOut.push_back(pattern); });
    // "slow" matches in the first and third line and times out in the second, so it counts 2 and
    // is reported once. "shader" stands in the first two lines, so a timeout of one pattern must
    // not cost another its hits.
    append(log, "xxy shader\n" + std::string(30, 'x') + " shader\nxxy\n");
    const auto began = std::chrono::steady_clock::now();
    std::optional<SessionMonitor::Sample> sample = monitor.sample();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->logHits, (Hits{{"shader", 2}, {"slow", 2}}));
    EXPECT_EQ(timedOut, std::vector<std::string>{"slow"});
}

TEST(SessionMonitorTest, AStopDuringMatchingEndsTheSampleWithinASecond) {
    test::TempFolder folder;
    const fs::path log = test::writeFile(folder / "game.log", "");
    SessionMonitor monitor(::getpid(), slowMeasurement(log), Variables{}, folder / "metrics.csv", false);
    std::string slowLines;
    // With 200 such lines the matching is still going on when the stop arrives after 300 ms.
    for (int line = 0; line < 200; ++line)
        slowLines += std::string(30, 'x') + "\n";
    append(log, slowLines);
    std::atomic<bool> stop = false;
    // Declared after the flag it sets, so the thread is joined before the flag goes away.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop = true;
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(monitor.sample([&] { return stop.load(); }).has_value());
    // 300 ms until the stop, plus the one second allowed for obeying it.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1300ms);
    EXPECT_EQ(lines(folder / "metrics.csv").size(), 1u);  // the header only
}

TEST(SessionMonitorTest, WarnsWhenHitsReachTheThreshold) {
    test::TempFolder folder;
    SessionMonitor monitor(::getpid(), measurement(std::nullopt), Variables{}, folder / "metrics.csv", false);
    struct Case {
        Hits hits;
        std::vector<std::string> warnings;
    };
    // The threshold itself already warns: 100 does, 99 does not. "stutter" stays silent even at
    // 5000, as it has no threshold.
    const Case cases[] = {
        {{{"shader", 150}, {"stutter", 5000}}, {"shader: 150 Treffer seit letzter Probe"}},
        {{{"shader", 100}}, {"shader: 100 Treffer seit letzter Probe"}},
        {{{"shader", 99}}, {}},
        {{{"kaputt", 5}}, {}},  // did not compile, so it is no pattern
        {{}, {}},
    };
    for (const Case& c : cases) {
        SessionMonitor::Sample sample;
        sample.logHits = c.hits;
        EXPECT_EQ(monitor.warnings(sample), c.warnings);
    }
}

}  // namespace
}  // namespace klt
