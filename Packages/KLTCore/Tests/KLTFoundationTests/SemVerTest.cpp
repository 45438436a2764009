/*
 * Checks that version texts are parsed, ordered, hashed and printed in agreement with each other.
 * Parsing yields an optional, which the later tests dereference directly because their texts are
 * known to be valid. Trailing zero parts do not count for order, equality or hash, but stay
 * visible when printed.
 */
#include "KLTFoundation/SemVer.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace klt {
namespace {

TEST(SemVerTest, Parsing) {
    struct Case {
        const char* text;
        std::optional<std::vector<int64_t>> parts;
    };
    // Only the text up to a dash counts, and empty pieces are dropped, so "1..2" gives 1 and 2 and
    // a leading dash is ignored rather than read as a minus. Each remaining piece must be a whole
    // decimal number that fits into 64 bits: "1.+-2" leaves "+" as its second piece and fails.
    const Case cases[] = {
        {"1.2.3", std::vector<int64_t>{1, 2, 3}},
        {"1.2.3-beta.4", std::vector<int64_t>{1, 2, 3}},
        {"0.1.8", std::vector<int64_t>{0, 1, 8}},
        {"1..2", std::vector<int64_t>{1, 2}},
        {".1.2.", std::vector<int64_t>{1, 2}},
        {"-1.2", std::vector<int64_t>{1, 2}},
        {"+1.2", std::vector<int64_t>{1, 2}},
        {"1.+-2", std::nullopt},
        {"9223372036854775807", std::vector<int64_t>{INT64_MAX}},
        {"9223372036854775808", std::nullopt},
        {"v1.2", std::nullopt},
        {"1.2a", std::nullopt},
        {"1. 2", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<SemVer> version = SemVer::parse(c.text);
        // Fatal on a mismatch, so that the expected parts are dereferenced only when they exist.
        ASSERT_EQ(version.has_value(), c.parts.has_value()) << c.text;
        if (version) {
            EXPECT_EQ(version->parts(), *c.parts) << c.text;
        }
    }
}

TEST(SemVerTest, Ordering) {
    struct Case {
        const char* lhs;
        const char* rhs;
        std::strong_ordering expected;
    };
    // Parts compare as numbers, so 2 comes before 10, and absent parts count as 0. What follows
    // the dash has no influence: a beta equals its release.
    const Case cases[] = {
        {"1.2", "1.10", std::strong_ordering::less},   {"1.2", "1.2.1", std::strong_ordering::less},
        {"1.2", "1.2.0", std::strong_ordering::equal}, {"2.0-beta", "2.0", std::strong_ordering::equal},
        {"10", "9", std::strong_ordering::greater},    {"1.0.0", "1", std::strong_ordering::equal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(*SemVer::parse(c.lhs) <=> *SemVer::parse(c.rhs), c.expected) << c.lhs << " vs " << c.rhs;
}

TEST(SemVerTest, EqualVersionsHashAlikeAndPrintAsGiven) {
    // 1.2 and 1.2.0 fall together, which leaves two entries. For that the hash must skip trailing
    // zeros just as equality does, or the longer spellings looked up below would not be found.
    std::unordered_set<SemVer> versions{*SemVer::parse("1.2"), *SemVer::parse("1.2.0"), *SemVer::parse("0.0")};
    EXPECT_EQ(versions.size(), 2u);
    EXPECT_TRUE(versions.contains(*SemVer::parse("1.2.0.0")));
    EXPECT_TRUE(versions.contains(*SemVer::parse("0")));
    EXPECT_EQ(SemVer::parse("2.0")->description(), "2.0");
    // A negative part can only come from the constructor, since parsing ends at the dash.
    EXPECT_EQ(SemVer({1, -3}).description(), "1.-3");
}

}  // namespace
}  // namespace klt
