/*
 * Feeds timed copy reports into a meter and compares the text it returns: a percentage, joined by
 * rate and remaining time once there is enough progress to measure. The meter remembers earlier
 * reports, so those of one case go to the same meter in the order of their times. The times are
 * made up and passed in, so no test has to wait.
 */
#include "KaltrisApp/Model/TransferMeter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

namespace klt {
namespace {

using namespace std::chrono_literals;
using Clock = TransferMeter::Clock;

struct Report {
    Clock::duration at;  // after the first report
    int64_t copied;
    int64_t total;
    std::string text;
};

struct Case {
    // Becomes part of the gtest name, so it must be unique within the suite and hold only letters,
    // digits and underscores.
    std::string name;
    std::vector<Report> reports;
};

class TransferMeterTest : public ::testing::TestWithParam<Case> {};

TEST_P(TransferMeterTest, DescribesEachReport) {
    TransferMeter meter;
    const Clock::time_point start{};
    for (const Report& report : GetParam().reports)
        EXPECT_EQ(meter.describe({report.copied, report.total}, start + report.at), report.text);
}

constexpr int64_t GB = 1'000'000'000;

// The time left is the missing bytes divided by the rate. 199 s become 3 Min. and 100 s 2 Min.,
// the nearest minute; 89 s become 90 s, the nearest five, and 2 s are raised to 5 s. In the last
// case the report at 1 s is the base at 5.5 s: 900 MB in 4.5 s are 200 MB/s, and the missing 99 GB
// take 495 s, about 8 minutes.
INSTANTIATE_TEST_SUITE_P(
    Reports, TransferMeterTest,
    ::testing::Values(
        Case{"FirstReportShowsOnlyThePercentage", {{0s, 0, 10 * GB, "0 %"}}},
        Case{"EmptyMoveIsComplete", {{0s, 0, 0, "100 %"}}}, Case{"PercentageIsTruncated", {{0s, 999, 1000, "99 %"}}},
        Case{"CopiedBeyondTotalStaysAtHundred", {{0s, 1200, 1000, "100 %"}}},
        Case{"RateNeedsMoreThanEightTenthsOfASecond", {{0s, 0, 10 * GB, "0 %"}, {800ms, 200'000'000, 10 * GB, "2 %"}}},
        Case{"RateNeedsMoreBytesThanTheOldestSample", {{0s, GB, 10 * GB, "10 %"}, {2s, GB, 10 * GB, "10 %"}}},
        Case{"ExactlyOneGigabytePerSecond",
             {{0s, 0, 200 * GB, "0 %"}, {1s, GB, 200 * GB, "0 % · 1.0 GB/s · noch ca. 3 Min."}}},
        Case{"JustBelowOneGigabytePerSecond",
             {{0s, 0, 100 * GB, "0 %"}, {1s, 999'999'999, 100 * GB, "0 % · 1000 MB/s · noch ca. 2 Min."}}},
        Case{"HundredSecondsLeftAreTwoMinutes",
             {{0s, 0, 101'000'000, "0 %"}, {1s, 1'000'000, 101'000'000, "0 % · 1 MB/s · noch ca. 2 Min."}}},
        Case{"EightyNineSecondsLeftAreNinetySeconds",
             {{0s, 0, 90'000'000, "0 %"}, {1s, 1'000'000, 90'000'000, "1 % · 1 MB/s · noch ca. 90 s"}}},
        Case{"SevenSecondsLeftAreFiveSeconds",
             {{0s, 0, 8'000'000, "0 %"}, {1s, 1'000'000, 8'000'000, "12 % · 1 MB/s · noch ca. 5 s"}}},
        Case{"TwoSecondsLeftAreFiveSeconds",
             {{0s, 0, 3'000'000, "0 %"}, {1s, 1'000'000, 3'000'000, "33 % · 1 MB/s · noch ca. 5 s"}}},
        Case{"HalfASecondLeftShowsNoTime", {{0s, 0, 2'500'000, "0 %"}, {2s, 2'000'000, 2'500'000, "80 % · 1 MB/s"}}},
        // Only the last 5 s count: the sample at 0 s drops out at 5.5 s.
        Case{"RateOverTheLastFiveSeconds",
             {{0s, 0, 100 * GB, "0 %"},
              {1s, 100'000'000, 100 * GB, "0 % · 100 MB/s · noch ca. 17 Min."},
              {5500ms, 1'000'000'000, 100 * GB, "1 % · 200 MB/s · noch ca. 8 Min."}}}),
    [](const auto& info) { return info.param.name; });

TEST(TransferMeterLocaleTest, RateUsesADecimalPointUnderAGermanLocale) {
    // Copied into a string because the next setlocale() call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    TransferMeter meter;
    meter.describe({0, 100 * GB}, Clock::time_point{});
    // 98.5 GB are left at 1.5 GB/s, about 65.7 s, which is shown as 65 s.
    std::string text = meter.describe({1'500'000'000, 100 * GB}, Clock::time_point{} + 1s);
    // The locale belongs to the whole process, so it is put back before the check and later tests
    // do not inherit it.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "1 % · 1.5 GB/s · noch ca. 65 s");
}

}  // namespace
}  // namespace klt
