#include "KLTFoundation/JSONValue.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

JSONParseError parseError(std::string_view input) {
    try {
        JSONValue::parse(input);
    } catch (const JSONParseError& error) {
        return error;
    }
    ADD_FAILURE() << "parsed: " << input;
    return JSONParseError(0, "");
}

TEST(JSONValueTest, ParseErrorsNameMessageAndOffset) {
    struct Case {
        std::string input;
        size_t offset;
        std::string message;
    };
    const Case cases[] = {
        {"", 0, "Unerwartetes Ende"},
        {" \t\r\n", 4, "Unerwartetes Ende"},
        {"\xEF\xBB\xBF{}", 0, "Ungültige Zahl"},
        {"1 2", 2, "Zusätzliche Zeichen"},
        {"{\"a\":1,}", 7, "Schlüssel erwartet"},
        {"[1,]", 3, "Ungültige Zahl"},
        {"{\"a\":1", 6, "Unerwartetes Ende im Objekt"},
        {"[1", 2, "Unerwartetes Ende im Array"},
        {"\"abc", 4, "Unbeendete Zeichenkette"},
        {"\"abc\\", 5, "Unbeendete Zeichenkette"},
        {"nul", 3, "'null' erwartet"},
        {"tUue", 1, "'true' erwartet"},
        {"{\"a\" 1}", 5, "':' erwartet"},
        {"{\"a\":1 \"b\"}", 7, "',' oder '}' erwartet"},
        {"[1 2]", 3, "',' oder ']' erwartet"},
        {"{1:2}", 1, "Schlüssel erwartet"},
        {"\"\\x\"", 2, "Ungültige Escape-Sequenz"},
        {"\"\\u12a\"", 2, "Ungültiges \\u"},
        {"\"\\u12\"", 2, "Ungültiges \\u"},
        {"\"\\uD83D\\u12\"", 8, "Ungültiges \\u"},
        {"-", 1, "Ungültige Zahl"},
        {"1.2.3", 5, "Ungültige Zahl"},
        {"1e", 2, "Ungültige Zahl"},
        {"x", 0, "Ungültige Zahl"},
        {std::string("\0", 1), 0, "Ungültige Zahl"},
    };
    for (const Case& c : cases) {
        JSONParseError error = parseError(c.input);
        EXPECT_EQ(error.offset(), c.offset) << c.input;
        EXPECT_EQ(error.message(), c.message) << c.input;
        EXPECT_EQ(std::string(error.what()),
                  "JSON-Fehler an Position " + std::to_string(c.offset) + ": " + c.message);
    }
}

TEST(JSONValueTest, RoundTripKeepsOrderNumbersAndLayout) {
    const std::string document =
        "{\n"
        "  \"z\": 1.50,\n"
        "  \"a\": [\n"
        "    007,\n"
        "    +3,\n"
        "    1e3,\n"
        "    .5\n"
        "  ],\n"
        "  \"dup\": true,\n"
        "  \"dup\": null,\n"
        "  \"empty\": {},\n"
        "  \"list\": [],\n"
        "  \"text\": \"a/b\\u000cé\"\n"
        "}\n";
    JSONValue value = JSONValue::parse(document);
    EXPECT_EQ(value.serialized("  ", true), document);
    EXPECT_EQ(value.objectValue()->size(), 7u);
    EXPECT_EQ(*value.member("dup"), JSONValue::boolean(true));
}

TEST(JSONValueTest, SerializesWithGivenIndent) {
    JSONValue value = JSONValue::parse(R"({"a":[1,2]})");
    EXPECT_EQ(value.serialized("  ", false), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(value.serialized("\t", true), "{\n\t\"a\": [\n\t\t1,\n\t\t2\n\t]\n}\n");
}

}  // namespace
}  // namespace klt
