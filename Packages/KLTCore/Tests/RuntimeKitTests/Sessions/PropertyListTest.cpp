/*
 * Compares the XML text that PropertyList::xml returns with a complete expected document, then
 * feeds it strings that XML cannot carry and checks the message of the thrown error.
 */
#include "RuntimeKit/Sessions/PropertyList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::ThrowsMessage;

TEST(PropertyListTest, KeysSortedAndTextEscaped) {
    // The entries are out of order on purpose: by byte value "B" (0x42) comes before "a" (0x61),
    // which a case-insensitive sort would not guarantee.
    PropertyList::Dictionary dictionary{
        {"b", "x \"y\" <a & b> '..'\n\tz\r"},
        {"B", false},
        {"a", true},
    };
    // A raw carriage return would be read back as a line feed, so it is written as &#13;. Quotes
    // need no escape in element text.
    EXPECT_EQ(PropertyList::xml(dictionary),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>B</key>\n"
              "\t<false/>\n"
              "\t<key>a</key>\n"
              "\t<true/>\n"
              "\t<key>b</key>\n"
              "\t<string>x \"y\" &lt;a &amp; b&gt; '..'\n\tz&#13;</string>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(PropertyListTest, RefusesTextXMLCannotCarry) {
    struct Case {
        std::string value;
        std::string problem;
    };
    // The explicit length 3 keeps the text after the NUL. "\xFC" starts no valid UTF-8 sequence,
    // so that case fails on encoding, not on a character.
    const Case cases[] = {
        {std::string("a\0b", 3), "enthält das Zeichen U+0000, das XML nicht darstellen kann"},
        {"a\x1b[31m", "enthält das Zeichen U+001B, das XML nicht darstellen kann"},
        {"a\xEF\xBF\xBE", "enthält das Zeichen U+FFFE, das XML nicht darstellen kann"},
        {"\xEF\xBF\xBF", "enthält das Zeichen U+FFFF, das XML nicht darstellen kann"},
        {"M\xFCller", "ist kein gültiges UTF-8"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(
            [&] {
                PropertyList::xml({{"CFBundleName", c.value}});
            },
            ThrowsMessage<PropertyList::Error>(
                "Die Eigenschaftsliste kann nicht geschrieben werden: Der Wert von „CFBundleName“ " + c.problem))
            << c.value;
    }
    // U+007F and U+FFFD are legal in XML 1.0, so the refusal must stop just short of them.
    EXPECT_NO_THROW(PropertyList::xml({{"CFBundleName", "Müller \x7f \xEF\xBF\xBD"}}));
}

}  // namespace
}  // namespace klt
