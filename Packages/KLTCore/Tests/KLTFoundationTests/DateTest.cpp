/*
 * Checks reading and writing of ISO 8601 times and arithmetic at the far ends of the range. Times
 * are seconds since 1970 held as a double, so fractions and huge values can reach the writer.
 */
#include "KLTFoundation/Date.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace klt {
namespace {

using namespace std::chrono_literals;

TEST(DateTest, ReadsInternetDateTimes) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Offsets are subtracted: 13:30 at +01:30 and 10:00 at -0200 both mean 12:00 UTC. The colon in
    // an offset may be missing, but its hour needs two digits. February 29 is read in 2024 and
    // refused in 2023.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-03-01T12:00:00Z", 1772366400},
        {"2026-03-01T13:30:00+01:30", 1772366400},
        {"2026-03-01T10:00:00-0200", 1772366400},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"0001-01-01T00:00:00Z", -62135596800},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2026-03-01T12:00:00.5Z", std::nullopt},
        {"2026-03-01T12:00:00", std::nullopt},
        {"2026-03-01 12:00:00Z", std::nullopt},
        {"2026-13-01T12:00:00Z", std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt},
        {"2026-03-01T12:00:60Z", std::nullopt},
        {"2026-03-01T12:00:00z", std::nullopt},
        {"2026-03-01T12:00:00+1:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<Date> date = Date::parseISO8601(c.text);
        // Stops the test on a mismatch, so the optional below is not read when empty.
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.text;
        if (date) {
            EXPECT_EQ(date->secondsSince1970, *c.seconds) << c.text;
        }
    }
}

TEST(DateTest, WritesUTCWithWholeSeconds) {
    EXPECT_EQ(Date{1772366400.9}.iso8601(), "2026-03-01T12:00:00Z");
    // Fractions round down, not towards zero, which would give midnight of 1970-01-01.
    EXPECT_EQ(Date{-0.5}.iso8601(), "1969-12-31T23:59:59Z");
    EXPECT_EQ(Date::distantPast().iso8601(), "0001-01-01T00:00:00Z");
    EXPECT_EQ(Date::distantFuture().iso8601(), "4001-01-01T00:00:00Z");
    EXPECT_EQ(Date{1772366400}.description(), "2026-03-01 12:00:00 +0000");
    // Values beyond the four-digit years are clamped to the first or last second that can be
    // written.
    EXPECT_EQ(Date{DBL_MAX}.iso8601(), "9999-12-31T23:59:59Z");
    EXPECT_EQ(Date{-DBL_MAX}.iso8601(), "0000-01-01T00:00:00Z");
}

TEST(DateTest, ExtremeSpansDoNotOverflow) {
    Date now = Date::distantPast() + 1s;
    // The sum stays finite as a double, while an integer count of seconds would overflow.
    Date latest = now + Date::Span(DBL_MAX);
    EXPECT_GT(latest, Date::distantFuture());
    EXPECT_LT(Date::distantPast(), now);
    EXPECT_EQ(now - Date::distantPast(), 1s);
}

}  // namespace
}  // namespace klt
