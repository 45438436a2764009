/*
 * Checks the JSON form in which a session summary is stored, both the exact text written and which
 * texts can be read back.
 */
#include "KaltrisApp/Model/SessionSummary.h"

#include <gtest/gtest.h>
#include <clocale>

namespace klt {
namespace {

// 978307200 is the number of seconds from 1970 to the start of 2001, so the stored start is just
// 788000000.25. The fractions are exact in binary, which lets the test compare for equality.
const SessionSummary summary{Date{978307200 + 788000000.25}, 42, 6843.5, 187.25, 3, "/data/Games/g/logs/session-1"};

TEST(SessionSummaryTest, StoredFormHasTheSixKeysWithStartCountedFrom2001) {
    // The app runs under the user's locale; a decimal comma would break the form.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    std::string stored = SessionSummaryCoding::stored(summary);
    std::optional<SessionSummary> read = SessionSummaryCoding::fromStored(stored);
    // Reset before the checks, so that a failure does not leave the German locale to later tests.
    // A null german means the locale is not installed and the comma was not put to the test.
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(german, nullptr);
    EXPECT_EQ(stored, R"({"start":788000000.25,"minutes":42,"maxFootprintMB":6843.5,"avgCPU":187.25,"warnings":3,)"
                      R"("folder":"\/data\/Games\/g\/logs\/session-1"})");
    EXPECT_EQ(read, summary);
}

TEST(SessionSummaryTest, ReadingStoredBytes) {
    struct Case {
        const char* bytes;
        bool decodes;
    };
    // Unknown keys are ignored, but a missing key, a null, fractional minutes or a start given as
    // text refuses the whole summary.
    const Case cases[] = {
        {R"({"start":0,"minutes":1,"maxFootprintMB":2,"avgCPU":3,"warnings":4,"folder":"f"})", true},
        {R"({"start":0,"minutes":1,"maxFootprintMB":2,"avgCPU":3,"warnings":4,"folder":"f","extra":[]})", true},
        {R"({"start":0,"minutes":1,"maxFootprintMB":2,"avgCPU":3,"warnings":4})", false},
        {R"({"start":0,"minutes":1.5,"maxFootprintMB":2,"avgCPU":3,"warnings":4,"folder":"f"})", false},
        {R"({"start":"2026-01-01T00:00:00Z","minutes":1,"maxFootprintMB":2,"avgCPU":3,"warnings":4,"folder":"f"})",
         false},
        {R"({"start":0,"minutes":null,"maxFootprintMB":2,"avgCPU":3,"warnings":4,"folder":"f"})", false},
        {"[]", false},
        {"{", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionSummaryCoding::fromStored(c.bytes).has_value(), c.decodes) << c.bytes;
    EXPECT_EQ(SessionSummaryCoding::fromStored(cases[0].bytes), (SessionSummary{Date{978307200}, 1, 2, 3, 4, "f"}));
}

}  // namespace
}  // namespace klt
