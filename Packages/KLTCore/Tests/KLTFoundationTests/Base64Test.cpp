/*
 * Checks encoding and decoding against fixed pairs, then against each other, and finally that
 * decoding gives no value for malformed text. An empty text is valid and decodes to an empty
 * string, which differs from a refusal.
 */
#include "KLTFoundation/Base64.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(Base64Test, KnownVectorsBothWays) {
    // The last pair needs its explicit length to keep the zero byte. Its bits split into 62, 63,
    // 60 and 0, which gives "+/8A" and so covers both special characters.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\xfb\xff\x00", 3), "+/8A"},
    };
    for (auto [bytes, text] : vectors) {
        EXPECT_EQ(Base64::encode(bytes), text);
        EXPECT_EQ(Base64::decode(text), std::string(bytes)) << text;
    }
}

TEST(Base64Test, AllByteValuesRoundTrip) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    // Lengths 250 to 256 leave remainders 1, 2 and 0 when divided by three, so each padding form
    // occurs.
    for (size_t length = 250; length <= bytes.size(); ++length)
        EXPECT_EQ(Base64::decode(Base64::encode(bytes.substr(0, length))), bytes.substr(0, length));
}

TEST(Base64Test, RefusesAnythingButTheStrictForm) {
    using namespace std::literals;
    // The sv suffix keeps the NUL in the last text, which would otherwise equal the first one.
    for (std::string_view text :
         {"Zm9"sv, "Zm9vY"sv, "Zm9v\n"sv, "Zm9v\nYmFy"sv, "Zm9v\r\n"sv, "Zm9v YmFy"sv, "Zm9\nYmFy"sv, " Zm9v"sv,
          "Zm-v"sv, "Zm_v"sv, "Zg="sv, "Zg==="sv, "===="sv, "Z==="sv, "Zg==Zm9v"sv, "Z=g="sv, "Zm9v="sv, "Zm9\0"sv})
        EXPECT_FALSE(Base64::decode(text)) << text;
}

}  // namespace
}  // namespace klt
