/*
 * Checks the text helpers for case mapping, strict integers, splitting and fixed-point output. The
 * functions are independent of each other, so each test stands alone; only the last one touches
 * shared state, the locale of the process, and puts it back to "C" at its end.
 */
#include "KLTFoundation/Text.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstdio>

namespace klt {
namespace {

TEST(TextTest, CaseMappingIsUnicodeAware) {
    EXPECT_EQ(Text::lowercased("D:\\SteamLibrary"), "d:\\steamlibrary");
    EXPECT_EQ(Text::lowercased("ÄRGER.EXE"), "ärger.exe");
    // One letter becomes two, so a mapping that works character by character in place would not
    // do.
    EXPECT_EQ(Text::uppercased("straße"), "STRASSE");
    EXPECT_TRUE(Text::equalsIgnoringCase("Battle.net.EXE", "battle.net.exe"));
    EXPECT_TRUE(Text::equalsIgnoringCase("Übung", "üBUNG"));
    EXPECT_FALSE(Text::equalsIgnoringCase("steam.exe", "steam.ex"));
}

}  // namespace
}  // namespace klt

namespace klt {
namespace {

TEST(TextTest, DecimalIntegersAreStrict) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    // The whole text must be one number with at most one sign, without blanks, fraction or
    // exponent. INT64_MIN is valid although its positive counterpart does not fit, so building the
    // digits as a positive number and negating it later would overflow.
    const Case cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-9", -9},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"1.0", std::nullopt},
        {" 1", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::decimalInteger(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace klt

namespace klt {
namespace {

TEST(TextTest, NonEmptyPiecesLeaveOutEmptyOnes) {
    using Pieces = std::vector<std::string_view>;
    // Pieces are views into the given text, which here is a literal and so outlives them.
    EXPECT_EQ(Text::nonEmptyPieces("a.b.c", '.'), (Pieces{"a", "b", "c"}));
    EXPECT_EQ(Text::nonEmptyPieces("..a..b.", '.'), (Pieces{"a", "b"}));
    EXPECT_EQ(Text::nonEmptyPieces("", '.'), Pieces{});
    EXPECT_EQ(Text::nonEmptyPieces("...", '.'), Pieces{});
    EXPECT_EQ(Text::nonEmptyPieces("1.2-beta", '-'), (Pieces{"1.2", "beta"}));
}

TEST(TextTest, FixedRoundsLikePrintfWithAPointUnderAnyLocale) {
    // 6843.25 is an exact half in binary and rounds to the even 6843.2, as 6.5 gives 6 and 7.5
    // gives 8. A small negative value keeps its sign as "-0.0".
    struct Case {
        double value;
        int digits;
        const char* text;
    };
    // Halves round to even as printf does on the exact binary value; 8.05 lies just above 8.05.
    const Case cases[] = {{8.01, 1, "8.0"}, {8.05, 1, "8.1"},     {7.5, 0, "8"},          {6.5, 0, "6"},
                          {0, 1, "0.0"},    {187.46, 1, "187.5"}, {6843.25, 1, "6843.2"}, {-0.04, 1, "-0.0"}};
    // Gives null if the system lacks this locale. The cases then still run, but under the previous
    // locale, and the comma check below is left out.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (const Case& c : cases)
        EXPECT_EQ(Text::fixed(c.value, c.digits), c.text) << c.value;
    if (german) {
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.1f", 8.25);
        EXPECT_STREQ(printed, "8,2");  // what the process locale would have done
    }
    // The locale belongs to the whole process, so a German one left behind would change number
    // formatting in later tests.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace klt
