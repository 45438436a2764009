/*
 * Exercises the JSON coder with two sample records, Catalog holding a list of Item. Their decode
 * and encode functions read and build JSON objects field by field, and the coder applies them to
 * nested values too. The tests then cover error messages with key paths, output settings, number
 * limits, duplicate keys and untyped JSON values. Many expectations are exact texts, so a change
 * in number format, key order or escaping shows up here.
 */
#include "KLTFoundation/JSONCoding.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace klt {
namespace {

struct Item {
    std::string id;
    // Empty stands for both a missing key and null; encoding leaves the key out.
    std::optional<int64_t> size;
    std::vector<std::string> tags;
};

struct Catalog {
    std::string name;
    // The initial value is a placeholder: the key is required, so a successful decode replaces it.
    SemVer minVersion{{}};
    std::optional<Date> issuedAt;
    std::vector<Item> items;
    std::map<std::string, std::string> env;
    bool enabled = true;
};

// These overloads stand in the namespace of their record types, so templates find them by
// argument-dependent lookup, including for the elements of a vector.
void decode(const JSONValue& json, Item& out) {
    JSONDecoding::Object object(json);
    object.required("id", out.id);
    object.optional("size", out.size);
    // Missing tags become an empty list, which encoding writes as [], so the key appears in the
    // output even when the input lacked it.
    out.tags = object.value("tags", std::vector<std::string>{});
}

JSONValue encode(const Item& item) {
    JSONEncoding::Object object;
    object.add("id", item.id).add("size", item.size).add("tags", item.tags);
    return object.take();
}

// Fields are read in this order and the first failure ends decoding. For {"name": 1} the error
// therefore names "name", although minVersion and items are missing as well.
void decode(const JSONValue& json, Catalog& out) {
    JSONDecoding::Object object(json);
    object.required("name", out.name);
    object.required("minVersion", out.minVersion);
    object.optional("issuedAt", out.issuedAt);
    object.required("items", out.items);
    out.env = object.value("env", std::map<std::string, std::string>{});
    out.enabled = object.value("enabled", true);
}

JSONValue encode(const Catalog& catalog) {
    JSONEncoding::Object object;
    object.add("name", catalog.name)
        .add("minVersion", catalog.minVersion)
        .add("issuedAt", catalog.issuedAt)
        .add("items", catalog.items)
        .add("env", catalog.env)
        .add("enabled", catalog.enabled);
    return object.take();
}

TEST(JSONCodingTest, DecodesAndEncodesRecords) {
    // Covers lenient input: unknown keys at both levels, 1.0 for an integer and null for an
    // optional value.
    Catalog catalog = JSONCoding::decode<Catalog>(R"({
        "name": "x", "minVersion": "2.0", "issuedAt": "2026-03-01T12:00:00Z",
        "items": [{"id": "a", "size": 1.0, "unknown": 5}, {"id": "b", "size": null}],
        "env": {"B": "2", "A": "1"}, "extra": [1]})");
    EXPECT_EQ(catalog.name, "x");
    EXPECT_EQ(catalog.minVersion.description(), "2.0");
    ASSERT_EQ(catalog.items.size(), 2u);
    EXPECT_EQ(catalog.items[0].size, 1);
    EXPECT_EQ(catalog.items[1].size, std::nullopt);
    EXPECT_TRUE(catalog.enabled);
    // The result is not the input text: unknown keys are gone, 1.0 has become 1, the null size is
    // left out and the keys are sorted.
    EXPECT_EQ(JSONCoding::encode(catalog, {.sortedKeys = true}),
              R"({"enabled":true,"env":{"A":"1","B":"2"},"issuedAt":"2026-03-01T12:00:00Z",)"
              R"("items":[{"id":"a","size":1,"tags":[]},{"id":"b","tags":[]}],"minVersion":"2.0","name":"x"})");
}

TEST(JSONCodingTest, ErrorsNameTheKeyPath) {
    struct Case {
        const char* input;
        DecodingError::Kind kind;
        const char* message;
    };
    // A wrong JSON type, a missing key, null and an unusable value each have their own kind; 1.5
    // is a number, so it counts as corrupted data, not as a type mismatch. The path is left out
    // when the top level itself is wrong. In the last text the four characters take positions 0 to
    // 3, so the colon is expected at 4.
    const Case cases[] = {
        {R"({"name": 1})", DecodingError::Kind::typeMismatch, "Ungültige Daten bei „name“: Text erwartet"},
        {R"({"name": "x", "minVersion": "abc"})", DecodingError::Kind::dataCorrupted,
         "Ungültige Daten bei „minVersion“: Ungültige Version abc"},
        {R"({"name": "x", "minVersion": "1", "items": [{"id": "a"}, {"id": 2}]})", DecodingError::Kind::typeMismatch,
         "Ungültige Daten bei „items[1].id“: Text erwartet"},
        {R"({"name": "x", "minVersion": "1"})", DecodingError::Kind::keyNotFound,
         "Ungültige Daten bei „items“: Schlüssel fehlt"},
        {R"({"name": null})", DecodingError::Kind::valueNotFound, "Ungültige Daten bei „name“: Wert fehlt (null)"},
        {R"({"name": "x", "minVersion": "1", "items": [{"id": "a", "size": 1.5}]})", DecodingError::Kind::dataCorrupted,
         "Ungültige Daten bei „items[0].size“: Zahl 1.5 ist keine passende Ganzzahl"},
        {R"([1])", DecodingError::Kind::typeMismatch, "Ungültige Daten: Objekt erwartet"},
        {R"({"a")", DecodingError::Kind::dataCorrupted, "Ungültige Daten: JSON-Fehler an Position 4: ':' erwartet"},
    };
    for (const Case& c : cases) {
        try {
            JSONCoding::decode<Catalog>(c.input);
            // Reached just when decoding did not throw.
            ADD_FAILURE() << c.input;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.input;
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(JSONCodingTest, WriterSettings) {
    JSONValue value = JSONValue::parse(R"({"b":"a/b","a":[],"c":{},"d":[1,{"x":"\b\u0001"}]})");
    // By default keys keep their order and slashes are escaped.
    EXPECT_EQ(JSONCoding::write(value), R"({"b":"a\/b","a":[],"c":{},"d":[1,{"x":"\b\u0001"}]})");
    // Pretty output puts a blank before each colon and an empty line inside empty arrays and
    // objects.
    EXPECT_EQ(JSONCoding::write(value, {.prettyPrinted = true, .sortedKeys = true, .withoutEscapingSlashes = true}),
              "{\n  \"a\" : [\n\n  ],\n  \"b\" : \"a/b\",\n  \"c\" : {\n\n  },\n  \"d\" : [\n    1,\n    {\n"
              "      \"x\" : \"\\b\\u0001\"\n    }\n  ]\n}");
}

TEST(JSONCodingTest, BasicTypes) {
    auto json = [](const char* text) { return JSONValue::parse(text); };
    // An integer may be written with an exponent as long as its value is whole. The limits are
    // exact: the smallest int64_t is read, while one above the largest is refused, as is
    // 3000000000 for int.
    EXPECT_EQ(JSONDecoding::as<int64_t>(json("1e2")), 100);
    EXPECT_EQ(JSONDecoding::as<int64_t>(json("-9223372036854775808")), INT64_MIN);
    EXPECT_THROW(JSONDecoding::as<int64_t>(json("9223372036854775808")), DecodingError);
    EXPECT_THROW(JSONDecoding::as<int>(json("3000000000")), DecodingError);
    EXPECT_THROW(JSONDecoding::as<int64_t>(json("\"1\"")), DecodingError);
    EXPECT_THROW(JSONDecoding::as<bool>(json("1")), DecodingError);
    EXPECT_EQ(JSONDecoding::as<double>(json("1.25")), 1.25);
    EXPECT_THROW(JSONDecoding::as<double>(json("1e999")), DecodingError);
    EXPECT_EQ(JSONDecoding::as<Date>(json("\"2026-03-01T12:00:00Z\"")).secondsSince1970, 1772366400);
    EXPECT_THROW(JSONDecoding::as<Date>(json("\"2026-03-01T12:00:00.000Z\"")), DecodingError);
    try {
        JSONDecoding::as<SemVer>(json("2"));
        ADD_FAILURE();
    } catch (const DecodingError& error) {
        // The number 2 is no text, so the failure is one of type; the text "abc" fails as
        // corrupted data instead.
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
    }
    auto map = JSONDecoding::as<std::map<std::string, int64_t>>(json(R"({"a":1,"b":2,"a":3})"));
    EXPECT_EQ(map, (std::map<std::string, int64_t>{{"a", 3}, {"b", 2}}));

    struct Double {
        double value;
        const char* text;
    };
    // The texts are short forms that read back as the same double. A whole value loses its ".0",
    // and 1e15 is still written in digits while 9.5e15 already has an exponent.
    for (Double d :
         {Double{3.0, "3"}, Double{1.5, "1.5"}, Double{0.1, "0.1"}, Double{-2.5e-7, "-2.5e-07"}, Double{1e16, "1e+16"},
          Double{1e15, "1000000000000000"}, Double{123456.789, "123456.789"}, Double{0.0001, "0.0001"},
          Double{9.5e15, "9.5e+15"}, Double{1.7976931348623157e308, "1.7976931348623157e+308"}})
        EXPECT_EQ(*klt::encode(d.value).numberText(), d.text);
    // JSON has no number for NaN or infinity, so encoding throws instead of writing something
    // unreadable.
    EXPECT_THROW(klt::encode(std::numeric_limits<double>::quiet_NaN()), EncodingError);
    EXPECT_THROW(klt::encode(std::numeric_limits<double>::infinity()), EncodingError);
}

TEST(JSONCodingTest, LastDuplicateKeyWinsInRecords) {
    Item item = JSONCoding::decode<Item>(R"({"id":"first","size":1,"id":"second","size":null})");
    // The two keys are the same letter, once as "e" with a combining accent and once as a single
    // character. They count as duplicates: the first spelling stays and takes the last value.
    EXPECT_EQ(JSONCoding::write(JSONDecoding::as<JSONValue>(JSONValue::parse("{\"e\xCC\x81\":1,\"\xC3\xA9\":2}"))),
              "{\"e\xCC\x81\":2}");
    EXPECT_EQ(item.id, "second");
    // The later null replaces the earlier 1, so duplicates are settled before null is treated as
    // empty.
    EXPECT_EQ(item.size, std::nullopt);
    JSONValue json = JSONValue::parse(R"({"a":null,"b":false})");
    JSONDecoding::Object object(json);
    // A key holding null does not count as contained, yet find still returns it. value gives its
    // default for null and for a missing key, but throws on a wrong type.
    EXPECT_FALSE(object.contains("a"));
    EXPECT_TRUE(object.contains("b"));
    EXPECT_NE(object.find("a"), nullptr);
    EXPECT_EQ(object.value("a", 7), 7);
    EXPECT_EQ(object.value("missing", "plain"), "plain");
    EXPECT_THROW(object.value("b", 7), DecodingError);
}

TEST(JSONCodingTest, JSONValuesPassAsTheReferenceCoderWould) {
    JSONValue value = JSONDecoding::as<JSONValue>(
        JSONValue::parse(R"({"b":1.50,"a":[1.0,1e2,0.5,12345678901234567890],"C":{"y":1,"x":2,"y":3}})"));
    // Decoding to a JSONValue normalises it: keys are sorted by byte, so "C" precedes "a", the
    // last y wins, and 1e2 becomes 100. 12345678901234567890 exceeds int64_t and comes out rounded
    // as a double.
    EXPECT_EQ(JSONCoding::write(value), R"({"C":{"x":2,"y":3},"a":[1,100,0.5,1.2345678901234567e+19],"b":1.5})");
    JSONValue kept = JSONValue::parse(R"({"z":"a/b","a":2.50,"i":1e17,"n":1e999,"d":1,"d":2})");
    // Encoding a parsed value directly keeps the key order, unlike the decoding above. It still
    // rewrites numbers and merges the two d keys; 1e999 lies beyond the range of double and is
    // written as 0.
    EXPECT_EQ(JSONCoding::encode(kept), R"({"z":"a\/b","a":2.5,"i":1e+17,"n":0,"d":2})");
    // The same 1e17 that encode writes with an exponent comes out in full digits after decoding,
    // and -0.0 loses its sign.
    EXPECT_EQ(JSONCoding::write(JSONDecoding::as<JSONValue>(JSONValue::parse("[1e17, -0.0]"))),
              "[100000000000000000,0]");
    try {
        // A number outside the range of double is refused when decoding, and the path leads
        // through both the array index and the inner key.
        JSONDecoding::as<JSONValue>(JSONValue::parse(R"({"a":[1,{"b":-1e999}]})"));
        ADD_FAILURE() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_STREQ(error.what(), "Ungültige Daten bei „a[1].b“: Unbekannter JSON-Wert");
    }
}

}  // namespace
}  // namespace klt
