/*
 * Checks the Protobuf reader against hand-encoded messages, random bytes and the values derived
 * from a field. Protobuf::fields answers with the whole field list or with nullopt, so one bad
 * field also discards the good ones before it. Field then interprets its stored content on
 * request, and message() runs nested bytes through the same kind of reading.
 */
#include "RuntimeKit/Stores/Protobuf.h"

#include <gtest/gtest.h>

#include <cstring>

namespace klt {
namespace {

using Protobuf::Field;

// Takes ints so that values above 127 need no cast in the lists, and appends one by one so that
// zero bytes survive.
std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (int value : values)
        result += static_cast<char>(value);
    return result;
}

TEST(ProtobufTest, ReadsWellFormedMessagesAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string input;
        // nullopt means refused; an empty vector is an accepted message without fields.
        std::optional<std::vector<Field>> expected;
    };
    // A key is the field number shifted left by 3 plus the wire type, so 8 is field 1 as a varint
    // and 0x12 is field 2 with a length. The varint 150, 1 gives 22 + (1 << 7) = 150. Fixed values
    // are little-endian, and a fixed32 lands in the varint member.
    const Case cases[] = {
        {"empty", "", std::vector<Field>{}},
        {"varint", bytes({8, 150, 1}), std::vector<Field>{{.number = 1, .varint = 150}}},
        {"key without value", bytes({8}), std::nullopt},
        {"truncated value", bytes({8, 150}), std::nullopt},
        {"truncated key", bytes({0x88}), std::nullopt},
        {"ten-byte varint", bytes({8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1}),
         std::vector<Field>{{.number = 1, .varint = UINT64_MAX}}},
        {"tenth byte counts only its lowest bit",
         bytes({8, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7f}),
         std::vector<Field>{{.number = 1, .varint = uint64_t(1) << 63}}},
        {"eleven-byte varint", bytes({8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x81, 0}), std::nullopt},
        {"field number 0", bytes({2, 0}), std::nullopt},
        {"field number above 32 bits", bytes({0x80, 0x80, 0x80, 0x80, 0x80, 1, 0}), std::nullopt},
        {"largest field number", bytes({0xf8, 0xff, 0xff, 0xff, 0x0f, 0}),
         std::vector<Field>{{.number = 0x1fffffff, .varint = 0}}},
        {"length past the end", bytes({0x0a, 3, 'a', 'b'}), std::nullopt},
        {"huge length", bytes({0x0a, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1, 'a'}), std::nullopt},
        {"empty content at the end", bytes({8, 1, 0x12, 0}),
         std::vector<Field>{{.number = 1, .varint = 1}, {.number = 2, .bytes = ""}}},
        {"start group", bytes({0x0b, 0x0c}), std::nullopt},
        {"end group", bytes({0x0c}), std::nullopt},
        {"wire type 6", bytes({0x0e, 0}), std::nullopt},
        {"wire type 7", bytes({0x0f, 0}), std::nullopt},
        {"fixed32", bytes({0x0d, 1, 0, 0, 0}), std::vector<Field>{{.number = 1, .varint = 1}}},
        {"fixed32 truncated", bytes({0x0d, 1, 0, 0}), std::nullopt},
        {"fixed64", bytes({0x09, 1, 2, 0, 0, 0, 0, 0, 0x80}),
         std::vector<Field>{{.number = 1, .fixed64 = 0x8000000000000201u}}},
        {"fixed64 truncated", bytes({0x09, 1, 2, 3, 4, 5, 6, 7}), std::nullopt},
        {"bad field after good ones", bytes({8, 1, 8, 2, 0x0b}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Protobuf::fields(c.input), c.expected) << c.name;
}

TEST(ProtobufTest, NoInputCrashesTheReader) {
    // Every prefix of a valid message, and a pseudo-random byte soup, read
    // within bounds (the sanitizer build checks every access).
    std::string message = bytes({0x0a, 5, 0x0a, 3, 'a', 'b', 'c', 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x1d, 1, 2, 3, 4});
    // Results are not checked here because the prefixes of 0, 7 and 16 bytes end between fields
    // and are valid messages themselves.
    for (size_t length = 0; length < message.size(); ++length)
        Protobuf::fields(std::string_view(message).substr(0, length));
    EXPECT_TRUE(Protobuf::fields(message));
    // The fixed seed repeats the same soups on every run; unsigned arithmetic wraps without
    // undefined behaviour.
    uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string soup;
        for (int index = 0; index < 1 + round % 40; ++index) {
            state = state * 1103515245u + 12345u;
            soup += static_cast<char>(state >> 16);
        }
        if (auto fields = Protobuf::fields(soup))
            for (const Field& field : *fields)
                field.message();
    }
}

TEST(ProtobufTest, DerivedValues) {
    double value = 0.75;
    uint64_t pattern;
    // Copies the bits of the double, since a fixed64 field stores the pattern and not a converted
    // number.
    std::memcpy(&pattern, &value, sizeof value);
    Field real{.number = 1, .fixed64 = pattern};
    EXPECT_EQ(real.doubleValue(), 0.75);
    EXPECT_FALSE(real.string());
    EXPECT_FALSE(real.message());
    // The same bits in a varint are no double. The extra parentheses keep the macro from splitting
    // at the commas in the braces.
    EXPECT_FALSE((Field{.number = 1, .varint = pattern}.doubleValue()));

    Field text{.number = 1, .bytes = "Grüße"};
    EXPECT_EQ(text.string(), "Grüße");
    // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it.
    EXPECT_FALSE((Field{.number = 1, .bytes = bytes({0xc3, 0x28})}.string()));

    Field nested{.number = 1, .bytes = bytes({8, 7})};
    EXPECT_EQ(nested.message(), (std::vector<Field>{{.number = 1, .varint = 7}}));
    // The key 8 has no value after it, so the content is no message.
    EXPECT_FALSE((Field{.number = 1, .bytes = bytes({8})}.message()));
}

}  // namespace
}  // namespace klt
