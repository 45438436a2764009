/*
 * Passes INI text through INIPatch::set and compares the whole returned string, so section choice,
 * key replacement and line endings are checked together. A table holds exact before and after
 * texts; a second test feeds generated bytes and asks only that the new entry appears.
 */
#include "RecipeEngine/INIPatch.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(INIPatchTest, SetsInsertsAndAppends) {
    const std::string display = "[Display]\nwidth = 1280\n\n[Audio]\nVolume=5\n";
    struct Case {
        std::string section, key, value, text, expected;
    };
    // Replacing rewrites the whole line in the caller's spelling: "width = 1280" becomes
    // "Width=1920". A missing key goes in before the section's trailing blank lines, and the first
    // of several equal keys or sections wins.
    const Case cases[] = {
        {"Display", "Width", "1920", "", "[Display]\nWidth=1920\n"},
        {"display", "Width", "1920", display, "[Display]\nWidth=1920\n\n[Audio]\nVolume=5\n"},
        {"display", "Height", "1920", display, "[Display]\nwidth = 1280\nHeight=1920\n\n[Audio]\nVolume=5\n"},
        {"Video", "Width", "1920", display, display + "\n[Video]\nWidth=1920\n"},
        {"Video", "W", "1", "[A]\nx=1", "[A]\nx=1\n\n[Video]\nW=1"},
        {"Video", "W", "1", "[A]\nx=1\n\n", "[A]\nx=1\n\n[Video]\nW=1\n"},
        {"A", "W", "1", "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\nW=1\r\n"},
        {"A", "x", "2", "[A]\r\nx=1", "[A]\r\nx=2"},
        {"Audio", "Mute", "1", display + "\n\n", display + "Mute=1\n\n\n"},
        {"A", "Width", "2", "[A]\n;Width=1\n", "[A]\n;Width=1\nWidth=2\n"},
        {"A", "x", "2", "x=0\n[A]\n  X  =  1\nx=3\n", "x=0\n[A]\nx=2\nx=3\n"},
        {"A", "x", "2", "[A]\ny=1\n[B]\nx=0\n[A]\nx=9\n", "[A]\ny=1\nx=2\n[B]\nx=0\n[A]\nx=9\n"},
        {"A", "x", "2", "  [a]  \nx=1\n", "  [a]  \nx=2\n"},
        {"A", "x", "2", "[ A ]\nx=1\n", "[ A ]\nx=1\n\n[A]\nx=2\n"},
        {"Ä", "x", "2", "[ä]\nX=1\n", "[ä]\nx=2\n"},
        {"A", "x", "2", "[A]\n\xC2\xA0x\t=1\n", "[A]\nx=2\n"},
        {"A", "x", "2", std::string("[A]\n\xFF\0=\n", 7), std::string("[A]\n\xFF\0=\nx=2\n", 11)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(INIPatch::set(c.section, c.key, c.value, c.text), c.expected) << c.text;
}

TEST(INIPatchTest, ArbitraryBytesNeverCrash) {
    // The explicit length keeps the zero byte in; a plain C string would end there.
    const std::string alphabet = std::string("[]=a \t\r\n;\xC2\xA0\xFF\0", 14);
    uint32_t seed = 3;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = 0; i < round % 40; ++i) {
            seed = seed * 1103515245 + 12345;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        std::string result = INIPatch::set("a", "k", "v", text);
        // The alphabet has neither k nor v, so a match can only come from the call.
        EXPECT_NE(result.find("k=v"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace klt
