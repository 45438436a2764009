/*
 * Checks setting and reading single values in YAML text by a dotted path, without a full YAML
 * parse. Edits must leave the remaining lines byte for byte as they were, so results are compared
 * as whole texts. The later tests feed large and random input, and check set by reading its result
 * back with get.
 */
#include "KLTFoundation/YAMLPatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <chrono>

namespace klt {
namespace {

using ::testing::ThrowsMessage;

TEST(YAMLPatchTest, SetsReplacesAndInserts) {
    const std::string base = "a:\n  b: 1\nc: 3\n";
    struct Case {
        std::string path, value, text, expected;
    };
    // Setting a.c in the base text finds a at indent 0 and its child b at indent 2, so c goes in
    // after b with the same two spaces, before the next root key. Missing parents are appended
    // with two spaces a level. Root keys count only in column 0, so an indented a is left alone
    // and a new one added. A replaced line keeps its own line ending, even in a mixed file.
    const Case cases[] = {
        {"a.b", "2", base, "a:\n  b: 2\nc: 3\n"},
        {"a.c", "5", base, "a:\n  b: 1\n  c: 5\nc: 3\n"},
        {"x.y", "on", base, base + "x:\n  y: on\n"},
        {"a.b", "v", "", "a:\n  b: v"},
        {"a.c", "5", "a:\n  b: 1\n  # end\n\nc: 3", "a:\n  b: 1\n  c: 5\n  # end\n\nc: 3"},
        {"a.c", "5", "a:\n    b: 1\n", "a:\n    b: 1\n    c: 5\n"},
        {"a.c", "5", "a:\nd: 1\n", "a:\n  c: 5\nd: 1\n"},
        {"a.b", "2", "\"a\":\n  'b': 1 # note\n", "\"a\":\n  b: 2\n"},
        {"a", "2", "  a: 1\n", "  a: 1\na: 2\n"},
        {"a.b", "2", "a:\r\n  b: 1\r\n", "a:\r\n  b: 2\r\n"},
        {"b", "2", "a: 1\r\nb: 1\r\n", "a: 1\r\nb: 2\r\n"},
        {"a.c", "5", "a:\r\n  b: 1\r\nd: 1\r\n", "a:\r\n  b: 1\r\n  c: 5\r\nd: 1\r\n"},
        {"x.y", "1", "a: 1\r\nb: 2", "a: 1\r\nb: 2\r\nx:\r\n  y: 1"},
        {"a.b", "1", "a:\r", "a:\r\n  b: 1\r\n"},
        {"b", "2", "a: 1\nb: 1\r\n", "a: 1\nb: 2\r\n"},
        {"a.c", "5", "a:\n  - item\n", "a:\n  - item\n  c: 5\n"},
        {"a..b.", "2", base, "a:\n  b: 2\nc: 3\n"},
        {"a", "2", "a:1\n", "a:1\na: 2\n"},
        {"a.b.c", "1", "a:\n  b:\n  x: 2\n", "a:\n  b:\n    c: 1\n  x: 2\n"},
        {"k", "v", std::string("\xFF: 1\0\n", 6), std::string("\xFF: 1\0\nk: v\n", 11)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YAMLPatch::set(c.path, c.value, c.text), c.expected) << c.path << " in " << c.text;
}

TEST(YAMLPatchTest, EmptyPathFails) {
    // Empty path parts are skipped, so a path of dots alone has no key left: set throws, get finds
    // nothing.
    for (const char* path : {"", ".", "..."}) {
        EXPECT_THAT([&] { YAMLPatch::set(path, "1", "a: 1\n"); }, ThrowsMessage<YAMLPatch::Error>("Leerer YAML-Pfad"))
            << path;
        EXPECT_EQ(YAMLPatch::get(path, "a: 1\n"), std::nullopt);
    }
}

TEST(YAMLPatchTest, Gets) {
    const std::string text = "a:\n  b: \"x y\" # note\n  c:\n  d:\t7 \nz: 1\n";
    struct Case {
        std::string path;
        std::optional<std::string> value;
    };
    // Values come back raw, with quotes and trailing note. A key without a value gives an empty
    // string, which differs from the nullopt of a missing key.
    const Case cases[] = {
        {"a.b", "\"x y\" # note"}, {"a.c", ""},           {"a", ""},           {"z", "1"},
        {"a.x", std::nullopt},     {"z.q", std::nullopt}, {"q", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YAMLPatch::get(c.path, text), c.value) << c.path;
    EXPECT_EQ(YAMLPatch::get("video.mode", "video:\r\n  mode: 1 \r\n"), "1");
    EXPECT_EQ(YAMLPatch::get("a", "a: 1\r"), "1");
}

// Each line is looked at once, not once per key of the path: thousands of
// levels take milliseconds (looking again for every key took seconds).
TEST(YAMLPatchTest, DeepNestingStaysFast) {
    const size_t depth = 1000;
    std::string text, path;
    // Level n is indented by 2n spaces, so 1000 levels make 999,000 spaces plus 3 bytes each,
    // about 1 MB.
    for (size_t level = 0; level < depth; ++level) {
        text += std::string(2 * level, ' ') + "k:\n";
        path += "k.";
    }
    auto start = std::chrono::steady_clock::now();
    std::string result = YAMLPatch::set(path + "new", "1", text);
    EXPECT_EQ(YAMLPatch::get(path + "new", result), "1");
    EXPECT_EQ(result, text + std::string(2 * depth, ' ') + "new: 1\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(YAMLPatchTest, ArbitraryBytesNeverCrash) {
    // The length is passed because the literal holds a NUL, where the constructor would otherwise
    // stop.
    const std::string alphabet = std::string("a: \t\n\r#-'\".\xC3\xA9\xFF\0", 16);
    uint32_t seed = 7;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = 0; i < round % 40; ++i) {
            // The fixed seed repeats the same texts in every run. The low four bits of this
            // generator repeat after 16 steps and would alone pick among 16 characters, hence the
            // shift.
            seed = seed * 1103515245 + 12345;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        std::string result = YAMLPatch::set("a.b", "1", text);
        EXPECT_EQ(YAMLPatch::get("a.b", result), "1") << text;
    }
}

}  // namespace
}  // namespace klt
