/*
 * Checks the memory warnings in two ways: with made-up figures placed just around each limit, and
 * with the real machine, where a helper process of known size has to be found. The made-up figures
 * pass straight into evaluate and ranked, so those results do not depend on what else is running.
 */
#include "RuntimeKit/Sessions/SystemCheck.h"

#include "Support/MemoryHolder.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace klt {
namespace {

using SystemCheck::Consumer;

const std::string swapWarning = "Auslagerungsspeicher stark belegt (8.0 GB) – das kann Ruckler verursachen.";

// Numbers the consumers by position: {4, 3.5} becomes p1 with pid 100 and 4 GB, and p2 with pid
// 101 and 3.5 GB.
std::vector<Consumer> consumers(std::initializer_list<double> footprints) {
    std::vector<Consumer> result;
    for (double gb : footprints)
        result.push_back({static_cast<pid_t>(100 + result.size()), "p" + std::to_string(result.size() + 1), gb});
    return result;
}

TEST(SystemCheckTest, WarningsFollowTheFigures) {
    struct Case {
        const char* label;
        double physicalGB;
        double swapUsedGB;
        std::vector<Consumer> consumers;
        std::vector<std::string> warnings;
    };
    // The game's 20 GB are added to the others' use: 7 + 20 = 27 fits into 27.2, 7.5 + 20 = 27.5
    // does not. The text rounds, so 7.5 appears as 8 and 9.96 as 10.0. The line naming the largest
    // consumers comes only along with another warning and stops after four names. In the last case
    // 21.5 + 20 = 41.5 GB fits into 64, so swap alone causes the warning.
    const Case cases[] = {
        {"swap exactly 8.0", 64, 8.0, {}, {}},
        {"swap 8.01", 64, 8.01, {}, {swapWarning}},
        {"others 7 of 27.2", 32, 0, consumers({4, 3}), {}},
        {"others 7.5 of 27.2",
         32,
         0,
         consumers({4, 3.5}),
         {"Andere Programme belegen 8 GB; zusammen mit dem Spiel (~20 GB) wird der Speicher knapp.",
          "Größte Verbraucher: p1 (4.0 GB), p2 (3.5 GB). Für ruckelfreies Spielen ggf. beenden."}},
        {"16 GB never suffice",
         16,
         0,
         {},
         {"Andere Programme belegen 0 GB; zusammen mit dem Spiel (~20 GB) wird der Speicher knapp."}},
        {"six consumers, four named",
         64,
         9.96,
         consumers({6, 5, 4, 3, 2, 1.5}),
         {"Auslagerungsspeicher stark belegt (10.0 GB) – das kann Ruckler verursachen.",
          "Größte Verbraucher: p1 (6.0 GB), p2 (5.0 GB), p3 (4.0 GB), p4 (3.0 GB). Für ruckelfreies Spielen ggf. "
          "beenden."}},
    };
    for (const Case& c : cases) {
        SystemCheck::Memory memory{c.physicalGB, c.swapUsedGB, 16, std::nullopt};
        SystemCheck::Report report = SystemCheck::evaluate(memory, c.consumers, 20);
        EXPECT_EQ(report.warnings, c.warnings) << c.label;
        EXPECT_EQ(report.bigConsumers, c.consumers) << c.label;  // in full, also without a warning
        EXPECT_EQ(report.memory, memory) << c.label;
    }
}

TEST(SystemCheckTest, RankingKeepsBigOnesLargestFirst) {
    // 1.5 minus 2^-30 is exact in a double, so this value really lies below the limit and does not
    // round up to it.
    const double justBelow = 1.5 - 1.0 / (1024.0 * 1024 * 1024);  // one byte less
    std::vector<Consumer> processes = {{1, "klein", justBelow},
                                       {2, "grenze", 1.5},
                                       {3, "com.apple.Virtualization.VirtualMachine", 3},
                                       {4, "com.apple.virtualization", 2},
                                       {5, "gleich-a", 2},
                                       {6, "gleich-b", 2}};
    // The limit is inclusive, so 1.5 stays. The three entries with 2 GB keep their input order.
    // The readable name replaces the exact process name and not the similar one of pid 4.
    EXPECT_EQ(SystemCheck::ranked(processes, 1.5),
              (std::vector<Consumer>{{3, "Virtuelle Maschine (Docker/UTM/Lima)", 3},
                                     {4, "com.apple.virtualization", 2},
                                     {5, "gleich-a", 2},
                                     {6, "gleich-b", 2},
                                     {2, "grenze", 1.5}}));
}

TEST(SystemCheckTest, FindsARealProcessByItsFootprint) {
    test::MemoryHolder holder(160);
    // 160 MB are 0.156 GB, just above the limit of 0.15. Other processes may be listed too, so the
    // helper is looked up by pid.
    std::vector<Consumer> found = SystemCheck::bigConsumers(0.15, {});
    auto held = std::find_if(found.begin(), found.end(), [&](const Consumer& c) { return c.pid == holder.pid(); });
    ASSERT_NE(held, found.end());
    EXPECT_EQ(held->name, "dd");
    EXPECT_NEAR(held->footprintGB, 160.0 / 1024, 0.02);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(),
                               [](const Consumer& a, const Consumer& b) { return a.footprintGB > b.footprintGB; }));

    // The second argument lists pids to leave out.
    found = SystemCheck::bigConsumers(0.15, {holder.pid()});
    EXPECT_TRUE(std::none_of(found.begin(), found.end(), [&](const Consumer& c) { return c.pid == holder.pid(); }));

    // The machine's real figures are unknown, so just relations that hold anywhere are checked.
    SystemCheck::Report report = SystemCheck::run(20);
    EXPECT_GT(report.memory.physicalGB, 0.1);
    EXPECT_LE(report.memory.swapUsedGB, report.memory.swapTotalGB);
    for (const Consumer& consumer : report.bigConsumers)
        EXPECT_GE(consumer.footprintGB, 1.5);
}

}  // namespace
}  // namespace klt
