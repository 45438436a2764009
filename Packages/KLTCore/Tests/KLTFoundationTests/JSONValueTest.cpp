/*
 * Pins down how JSON text is parsed, kept, changed and written back. Tables of small cases run
 * through one loop per test, and the failing input is streamed into the message so that a broken
 * row can be found. Expected documents are mostly written as JSON and parsed too, so those checks
 * lean on the parser and on equality, which sees member order but not number spelling. Exact
 * layout is therefore compared as serialized text. Failures arrive as exceptions: one type with an
 * offset for bad text, another with a kind and the pointer for bad paths.
 */
#include "KLTFoundation/JSONValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::ThrowsMessage;

// Turns the expected exception into a value so that callers can compare offset and message. If the
// text parses after all, ADD_FAILURE marks the test as failed without ending it, and the dummy
// error lets the caller's loop go on to its next case.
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
    // Offsets count bytes from zero and point at the spot where parsing gave up. For a wrong
    // literal that is the first differing character, so "tUue" gives 1, and for a bad escape it is
    // the character after the backslash. A malformed number is reported behind its scanned
    // characters, so "1.2.3" gives 5. Anything that starts no other value is treated as a number,
    // which is why a byte order mark, a NUL byte and the "]" in "[1,]" all end in the number
    // message.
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
        // The full text is built from offset and message, so the two accessors and what() must
        // agree.
        EXPECT_EQ(std::string(error.what()), "JSON-Fehler an Position " + std::to_string(c.offset) + ": " + c.message);
    }
}

TEST(JSONValueTest, RoundTripKeepsOrderNumbersAndLayout) {
    // Numbers such as 1.50, 007, +3 and .5 must come back exactly as spelled, so the value has to
    // keep their text and not only a converted number. The parser is deliberately wider than the
    // JSON standard here. The form feed is written in its long escape because that is the form the
    // serializer produces, while the slash and é stay unescaped.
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
    // Both "dup" members count towards the seven, and the lookup by name below finds the first of
    // them, true and not null.
    EXPECT_EQ(value.objectValue()->size(), 7u);
    EXPECT_EQ(*value.member("dup"), JSONValue::boolean(true));
}

TEST(JSONValueTest, SerializesWithGivenIndent) {
    JSONValue value = JSONValue::parse(R"({"a":[1,2]})");
    // The indent text is repeated once per level, and the flag adds the final line feed. Empty
    // containers stay on one line, as the round trip above shows, but filled ones put each element
    // on its own line.
    EXPECT_EQ(value.serialized("  ", false), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(value.serialized("\t", true), "{\n\t\"a\": [\n\t\t1,\n\t\t2\n\t]\n}\n");
}

}  // namespace
}  // namespace klt

namespace klt {
namespace {

TEST(JSONValueTest, StringsAndEscapes) {
    struct Case {
        std::string input;
        std::string text;
    };
    // A surrogate half without its partner becomes "?", and what follows it is still read by
    // itself: a high half before the escape for "A" gives "?A", and of two high halves in a row
    // the second may still pair with a low one. Broken UTF-8 becomes U+FFFD instead, one for the
    // whole truncated sequence E2 82. Raw control characters are accepted. Strings holding a NUL
    // need their explicit length, and the split literals stop the hex escapes from swallowing the
    // following "b".
    const Case cases[] = {
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uDE00")", "?"},
        {R"("\uD83Dx")", "?x"},
        {R"("\uD83D\u0041")", "?A"},
        {R"("\uD83D\uD83D\uDE00\uDBFF")", "?\xF0\x9F\x98\x80?"},
        {R"("\u00e9\/\"\\\b\f\n\r\t")", "\xC3\xA9/\"\\\b\f\n\r\t"},
        {"\"a\xFF"
         "b\xC3\"",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"\"\xE2\x82\"", "\xEF\xBF\xBD"},
        {std::string("\"\x01\0\x1f\"", 5), std::string("\x01\0\x1f", 3)},
        {R"("\u0000")", std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        JSONValue value = JSONValue::parse(c.input);
        // Must be fatal, since the next line dereferences the pointer.
        ASSERT_NE(value.stringValue(), nullptr) << c.input;
        EXPECT_EQ(*value.stringValue(), c.text) << c.input;
    }
    // Only quotes, backslashes and control characters below the blank are escaped here: tab has a
    // short form, form feed the long one, and 7F, é and the slash pass unchanged.
    EXPECT_EQ(JSONValue::quote("a/\xC3\xA9\f\t\"\\\x7f"), "\"a/\xC3\xA9\\u000c\\t\\\"\\\\\x7f\"");
}

TEST(JSONValueTest, AccessorsAndEquality) {
    // Integers are recognised by spelling as well as by value: 1.0 and 1e2 are whole numbers, yet
    // give no integer. The number for "big" is INT64_MAX + 1, so it must be refused and not
    // wrapped.
    JSONValue value = JSONValue::parse(R"({"n": 12, "f": 1.0, "e": 1e2, "big": 9223372036854775808, "s": "x"})");
    EXPECT_EQ(value.member("n")->intValue(), 12);
    EXPECT_EQ(value.member("f")->intValue(), std::nullopt);
    EXPECT_EQ(value.member("e")->intValue(), std::nullopt);
    EXPECT_EQ(value.member("big")->intValue(), std::nullopt);
    EXPECT_EQ(value.member("s")->intValue(), std::nullopt);
    EXPECT_EQ(*value.member("s")->stringValue(), "x");
    EXPECT_EQ(value.member("missing"), nullptr);
    EXPECT_EQ(JSONValue::integer(-5).numberText() ? *JSONValue::integer(-5).numberText() : "", "-5");

    // Numbers compare by value although their spelling is kept: 1e0 equals 10e-1, and 0 equals -0.
    // Member order, array length and the type of a value do make a difference.
    EXPECT_EQ(JSONValue::parse("[1, 1.0, 1e0, 0]"), JSONValue::parse("[1.0, 1, 10e-1, -0]"));
    EXPECT_NE(JSONValue::parse(R"({"a":1,"b":2})"), JSONValue::parse(R"({"b":2,"a":1})"));
    EXPECT_NE(JSONValue::parse("[1]"), JSONValue::parse("[1, 1]"));
    EXPECT_NE(JSONValue::parse("\"1\""), JSONValue::parse("1"));
    // Keys and strings compare as Unicode text: precomposed é equals e + combining accent.
    JSONValue composed = JSONValue::parse("{\"caf\xC3\xA9\": \"\xC3\xA9\"}");
    JSONValue decomposed = JSONValue::parse("{\"cafe\xCC\x81\": \"e\xCC\x81\"}");
    EXPECT_EQ(composed, decomposed);
    // Lookup follows the same Unicode rule as equality, so the decomposed spelling finds the
    // composed key. The bare "cafe" must not match merely because it is the start of the
    // decomposed form.
    EXPECT_NE(composed.member("cafe\xCC\x81"), nullptr);
    EXPECT_EQ(composed.member("cafe"), nullptr);
    // Both exponents lie beyond the range of a double, where each would turn into infinity. The
    // inequality below shows that such numbers are still told apart.
    EXPECT_EQ(JSONValue::parse("1e999"), JSONValue::parse("1e999"));
    EXPECT_NE(JSONValue::parse("1e999"), JSONValue::parse("2e999"));
}

TEST(JSONValueTest, NestingDepthIsBounded) {
    // Gives a well-formed run of brackets, so that depth is the only thing that can be wrong with
    // it.
    auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<size_t>(depth), open) + std::string(static_cast<size_t>(depth), close);
    };
    JSONValue deepest = JSONValue::parse(nested(JSONValue::maxDepth, '[', ']'));
    EXPECT_EQ(deepest.serialized(" ", false).size() > 0, true);
    // One level more fails at the bracket that opens it. The brackets before it fill the offsets 0
    // to maxDepth - 1, so the error sits at maxDepth itself.
    JSONParseError error = parseError(nested(JSONValue::maxDepth + 1, '[', ']'));
    EXPECT_EQ(error.offset(), static_cast<size_t>(JSONValue::maxDepth));
    EXPECT_EQ(error.message(), "Zu tief verschachtelt (mehr als 512 Ebenen)");

    // Each level takes five characters, so the first object beyond the limit opens at maxDepth *
    // 5. The text is also never closed: getting the depth error and not an unexpected end shows
    // that parsing stops at the limit, before such input can use up the stack.
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_EQ(parseError(objects).offset(), static_cast<size_t>(JSONValue::maxDepth) * 5);
    EXPECT_EQ(parseError(std::string(1000000, '[')).message(), "Zu tief verschachtelt (mehr als 512 Ebenen)");
}

TEST(JSONValueTest, ArbitraryBytesNeverCrash) {
    // Cuts and byte flips of a valid document all end in a value or a parse error.
    const std::string document =
        R"({"games":[{"id":"a\u00e9\uD83D\uDE00","n":-1.5e+3,"ok":true,"x":null,"l":[[],{}]}]})";
    // A fixed seed makes each run try the same inputs, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    uint32_t seed = 1;
    for (size_t cut = 0; cut <= document.size(); ++cut) {
        for (int flip = 0; flip < 20; ++flip) {
            std::string input = document.substr(0, cut);
            // The cut at 0 leaves an empty text, for which the modulo below would divide by zero.
            if (!input.empty()) {
                seed = seed * 1103515245 + 12345;
                input[seed % input.size()] = static_cast<char>(seed >> 16);
            }
            try {
                JSONValue value = JSONValue::parse(input);
                // Serializing and parsing again takes the values made from damaged text through
                // the writer as well. An exception of an unrelated type would leave the loop and
                // fail the test.
                JSONValue::parse(value.serialized("  ", true));
            } catch (const JSONParseError&) {
            }
        }
    }
}

TEST(JSONValueTest, PointerTokens) {
    struct Case {
        std::string pointer;
        std::vector<std::string> tokens;
    };
    // An empty pointer has no tokens and means the whole document, while "/" has one empty token
    // and names the member with the empty key. In "/~01" the sequence ~1 has to be replaced before
    // ~0; the other way round, the result "~1" would be decoded a second time into "/".
    const Case cases[] = {
        {"", {}}, {"/", {""}}, {"//", {"", ""}}, {"/a~1b/c~0d", {"a/b", "c~d"}}, {"/~01", {"~1"}}, {"/a/", {"a", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JSONValue::pointerTokens(c.pointer), c.tokens) << c.pointer;
    try {
        JSONValue::pointerTokens("a/b");
        ADD_FAILURE();
    } catch (const JSONPointerError& error) {
        EXPECT_EQ(error.kind(), JSONPointerError::Kind::invalidPointer);
        EXPECT_STREQ(error.what(), "Ungültiger JSON-Pointer: a/b");
    }
}

TEST(JSONValueTest, PointerReads) {
    JSONValue document = JSONValue::parse(R"({"a":[10,20],"a/b":{"":1},"m~n":2,"d":3,"d":4})");
    struct Case {
        std::string pointer;
        std::optional<std::string> found;  // serialized result
    };
    // An index may carry a plus sign, but a negative or too large one finds nothing, and neither
    // does a step into a number such as "/d/x". "/a~1b/" goes to the key "a/b" and then to the
    // empty key. Of the two members "d" the first one answers.
    const Case cases[] = {
        {"/a/1", "20"},         {"/a/+1", "20"},        {"/a/-1", std::nullopt},
        {"/a/2", std::nullopt}, {"/a/5", std::nullopt}, {"/a/x", std::nullopt},
        {"/a~1b/", "1"},        {"/m~0n", "2"},         {"/d", "3"},
        {"/d/x", std::nullopt}, {"/zz", std::nullopt},
    };
    for (const Case& c : cases) {
        const JSONValue* value = document.valueAt(c.pointer);
        EXPECT_EQ(value ? std::optional(value->serialized("", false)) : std::nullopt, c.found) << c.pointer;
    }
    // The empty pointer gives the document's own address, not a copy. A pointer that lacks its
    // leading slash throws, whereas a well-formed one that leads nowhere gives null.
    EXPECT_EQ(document.valueAt(""), &document);
    EXPECT_THAT([&] { document.valueAt("a"); }, ThrowsMessage<JSONPointerError>("Ungültiger JSON-Pointer: a"));
}

TEST(JSONValueTest, PointerWrites) {
    struct Case {
        std::string document;
        std::string pointer;
        bool createMissing;
        std::string expected;  // compact form of the result, or the error text
    };
    // Each case writes a 5. createMissing adds objects only: arrays never grow, so "/list/2" fails
    // on two elements even with the flag set. A token of digits is an index in an array but a key
    // in an object, so "/a/0/0/1" enters element 0 and then creates the members "0" and "1".
    // Replaced members keep their place, new ones go to the end, and of duplicates the first is
    // written.
    const Case cases[] = {
        {"{}", "/x/y/z", true, R"({"x":{"y":{"z":5}}})"},
        {"{}", "/x/y/z", false, "Elternelement fehlt für /x/y/z"},
        {R"({"list":[]})", "/list/0", true, "Elternelement fehlt für /list/0"},
        {R"({"list":[1,2]})", "/list/1", false, R"({"list":[1,5]})"},
        {R"({"list":[1,2]})", "/list/2", true, "Elternelement fehlt für /list/2"},
        {R"({"list":[1,2,3]})", "/list/+1", false, R"({"list":[1,5,3]})"},
        {R"({"list":[1,2,3]})", "/list/-1", true, "Elternelement fehlt für /list/-1"},
        {R"({"a":1})", "/a/b", true, "Kein Objekt/Array an /a/b"},
        {R"({"a":1,"b":2,"c":3})", "/a", false, R"({"a":5,"b":2,"c":3})"},
        {R"({"a":1,"b":2,"c":3})", "/d", true, R"({"a":1,"b":2,"c":3,"d":5})"},
        {R"({"a":[{}]})", "/a/0/0/1", true, R"({"a":[{"0":{"1":5}}]})"},
        {R"({"a":1,"a":2})", "/a", false, R"({"a":5,"a":2})"},
        {"7", "", false, "5"},
        {"7", "/x", true, "Kein Objekt/Array an /x"},
        {"{}", "x", true, "Ungültiger JSON-Pointer: x"},
        {"{}", std::string(1026, '/'), true, "Ungültiger JSON-Pointer: " + std::string(1026, '/')},
    };
    for (const Case& c : cases) {
        JSONValue document = JSONValue::parse(c.document);
        try {
            document.set(JSONValue::integer(5), c.pointer, c.createMissing);
            EXPECT_EQ(document, JSONValue::parse(c.expected)) << c.document << " " << c.pointer;
        } catch (const JSONPointerError& error) {
            EXPECT_EQ(error.what(), c.expected) << c.document << " " << c.pointer;
            EXPECT_EQ(error.pointer(), c.pointer);
            // A write either happens completely or leaves the document alone, so parents must not
            // be created before the whole path is known to work.
            EXPECT_EQ(document, JSONValue::parse(c.document)) << "changed by a failed write";
        }
    }
}

TEST(JSONValueTest, WritesBuildNoDocumentTooDeepToParse) {
    auto pointer = [](size_t tokens) {
        std::string text;
        for (size_t i = 0; i < tokens; ++i)
            text += "/a";
        return text;
    };
    const size_t most = JSONValue::maxDepth;
    struct Case {
        size_t tokens;
        std::string value;
        bool written;
    };
    // The root object is level one, and each token but the last adds an object below it. With
    // maxDepth tokens the objects alone use every level, so a number still fits but an empty
    // object does not. One token fewer leaves room for "{}" but not for "[[]]". Without tokens the
    // value replaces the root and only its own two levels count.
    const Case cases[] = {
        {most, "1", true}, {most, "{}", false}, {most - 1, "{}", true}, {most - 1, "[[]]", false}, {0, "[[]]", true},
    };
    for (const Case& c : cases) {
        JSONValue document = JSONValue::object();
        try {
            document.set(JSONValue::parse(c.value), pointer(c.tokens), true);
            EXPECT_TRUE(c.written) << c.tokens << " " << c.value;
            // Parsing the result again ties the limit for writing to the limit for reading.
            EXPECT_EQ(JSONValue::parse(document.serialized("", false)), document);
        } catch (const JSONPointerError& error) {
            EXPECT_FALSE(c.written) << c.tokens << " " << c.value;
            EXPECT_EQ(error.kind(), JSONPointerError::Kind::invalidPointer);
            EXPECT_EQ(document, JSONValue::object());
        }
    }
}

TEST(JSONValueTest, Merge) {
    struct Case {
        std::string document, other, expected;
    };
    // Only two objects are merged member by member; in any other pairing the new value replaces
    // the old one, and null is stored, not taken as a deletion. Existing keys keep their place and
    // new ones follow. Duplicates in the incoming object are applied in turn, so both "b" objects
    // end up as one. In the target only the first "a" is changed.
    const Case cases[] = {
        {R"({"a":{"y":3}})", R"({"a":{"x":1},"b":2})", R"({"a":{"y":3,"x":1},"b":2})"},
        {R"({"a":{"y":3}})", R"({"a":null})", R"({"a":null})"},
        {R"({"a":[1,2]})", R"({"a":[3]})", R"({"a":[3]})"},
        {R"({"a":1})", R"([1])", R"([1])"},
        {R"([1])", R"({"a":1})", R"({"a":1})"},
        {R"({"a":1})", R"({"b":{"c":1},"b":{"d":2}})", R"({"a":1,"b":{"c":1,"d":2}})"},
        {R"({"a":1,"a":{"x":1}})", R"({"a":{"y":2}})", R"({"a":{"y":2},"a":{"x":1}})"},
    };
    for (const Case& c : cases) {
        JSONValue document = JSONValue::parse(c.document);
        document.merge(JSONValue::parse(c.other));
        EXPECT_EQ(document, JSONValue::parse(c.expected)) << c.document << " + " << c.other;
    }
    // Here the source lives inside the target, so the merge must cope with its own argument being
    // moved or changed while it adds members to the root.
    JSONValue self = JSONValue::parse(R"({"a":{"b":{"c":1}}})");
    self.merge(*self.member("a"));
    EXPECT_EQ(self, JSONValue::parse(R"({"a":{"b":{"c":1}},"b":{"c":1}})"));
}

}  // namespace
}  // namespace klt
