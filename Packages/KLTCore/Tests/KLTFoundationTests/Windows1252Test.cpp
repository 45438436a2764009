/*
 * Checks the conversion between UTF-8 and Windows-1252 in both directions. Encoding is compared
 * with literal bytes first, so the round trip cannot pass merely because both directions share a
 * mistake. Text without an encoding must throw, not lose characters.
 */
#include "KLTFoundation/Windows1252.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::ThrowsMessage;

TEST(Windows1252Test, EncodesTheCodePage) {
    EXPECT_EQ(Windows1252::encode("C:\\Spiele \"x\"\t~"), "C:\\Spiele \"x\"\t~");
    // The expected text is split after \xdf because a hex escape would take the following e as
    // another digit.
    EXPECT_EQ(Windows1252::encode("Grüße, Ærø\u00a0ÿ"),
              "Gr\xfc\xdf"
              "e, \xc6r\xf8\xa0\xff");
    // The 27 assigned codes between 80 and 9F.
    EXPECT_EQ(Windows1252::encode("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"),
              "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c"
              "\x9e\x9f");
}

TEST(Windows1252Test, DecodesWhatItEncodes) {
    const std::string text = "C:\\Spiele\t~ Grüße, Ærø\u00a0ÿ €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ";
    EXPECT_EQ(Windows1252::decode(Windows1252::encode(text)), text);
    // Decoding does not throw on the five unassigned bytes: each gives its own U+FFFD.
    EXPECT_EQ(Windows1252::decode("\x81\x8d\x8f\x90\x9d"), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(Windows1252Test, RefusesWhatThePageLacks) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The last case is a lone FC byte, shown as U+FFFD so that the message itself stays valid
    // UTF-8.
    const Case cases[] = {
        {"Spiel 😀", "Das Zeichen „😀“ (U+1F600) in „Spiel 😀“ gibt es in Windows-1252 nicht"},
        {"a\u0100", "Das Zeichen „\u0100“ (U+0100) in „a\u0100“ gibt es in Windows-1252 nicht"},
        // Unassigned in the page although Latin-1 has it.
        {"\u008d", "Das Zeichen „\u008d“ (U+008D) in „\u008d“ gibt es in Windows-1252 nicht"},
        {"a\xfc", "„a\uFFFD“ ist kein gültiges UTF-8"},
    };
    for (const Case& c : cases)
        EXPECT_THAT([&] { Windows1252::encode(c.text); }, ThrowsMessage<Windows1252::UnencodableError>(c.message));
}

}  // namespace
}  // namespace klt
