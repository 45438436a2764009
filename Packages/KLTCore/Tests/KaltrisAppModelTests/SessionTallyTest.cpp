/*
 * Checks two calculations over a session: how many log patterns were hit often enough to count as
 * warnings, and how start, end and totals become a summary.
 */
#include "KaltrisApp/Model/SessionTally.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(SessionTallyTest, CountsPatternsWithAtLeastAHundredHits) {
    SessionMonitor::Sample sample;
    // The limit of 100 is inclusive: 150 and 100 count, 99 does not, so the result is 2.
    sample.logHits = {{"a", 150}, {"b", 99}, {"c", 100}};
    EXPECT_EQ(SessionTally::warnings(sample), 2);
    EXPECT_EQ(SessionTally::warnings({}), 0);
}

TEST(SessionTallyTest, SumsUpTheSession) {
    struct Case {
        double seconds;
        SessionTally::Totals totals;
        int minutes;
        double avgCPU;
    };
    // Minutes are cut, not rounded: 59.9 * 60 s still gives 59. The average is the sum divided by
    // the samples, 90 / 3 = 30, and stays 0 without a sample.
    const std::vector<Case> cases = {
        {59, {}, 0, 0},  // shorter than a minute, no sample
        {59.9 * 60, {812.5, 90, 3, 4}, 59, 30},
        {3600, {100, 12.5, 1, 0}, 60, 12.5},
    };
    const Date start{1'000'000};
    for (const Case& c : cases) {
        SessionSummary summary = SessionTally::summary(start, start + Date::Span(c.seconds), c.totals, "/logs/s-1");
        EXPECT_EQ(summary,
                  (SessionSummary{start, c.minutes, c.totals.maxFootprintMB, c.avgCPU, c.totals.warnings, "/logs/s-1"}))
            << c.seconds;
    }
}

}  // namespace
}  // namespace klt
