#include "KLTFoundation/JSONCoding.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

struct Item {
    std::string id;
    std::optional<int64_t> size;
    std::vector<std::string> tags;
};

struct Catalog {
    std::string name;
    SemVer minVersion{{}};
    std::optional<Date> issuedAt;
    std::vector<Item> items;
    std::map<std::string, std::string> env;
    bool enabled = true;
};

void decode(const JSONValue& json, Item& out) {
    JSONDecoding::Object object(json);
    object.required("id", out.id);
    object.optional("size", out.size);
    out.tags = object.value("tags", std::vector<std::string>{});
}

JSONValue encode(const Item& item) {
    JSONEncoding::Object object;
    object.add("id", item.id).add("size", item.size).add("tags", item.tags);
    return object.take();
}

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
    const Case cases[] = {
        {R"({"name": 1})", DecodingError::Kind::typeMismatch, "Ungültige Daten bei „name“: Text erwartet"},
        {R"({"name": "x", "minVersion": "abc"})", DecodingError::Kind::dataCorrupted,
         "Ungültige Daten bei „minVersion“: Ungültige Version abc"},
        {R"({"name": "x", "minVersion": "1", "items": [{"id": "a"}, {"id": 2}]})",
         DecodingError::Kind::typeMismatch, "Ungültige Daten bei „items[1].id“: Text erwartet"},
        {R"({"name": "x", "minVersion": "1"})", DecodingError::Kind::keyNotFound,
         "Ungültige Daten bei „items“: Schlüssel fehlt"},
        {R"({"name": null})", DecodingError::Kind::valueNotFound, "Ungültige Daten bei „name“: Wert fehlt (null)"},
        {R"({"name": "x", "minVersion": "1", "items": [{"id": "a", "size": 1.5}]})",
         DecodingError::Kind::dataCorrupted, "Ungültige Daten bei „items[0].size“: Zahl 1.5 ist keine passende Ganzzahl"},
        {R"([1])", DecodingError::Kind::typeMismatch, "Ungültige Daten: Objekt erwartet"},
        {R"({"a")", DecodingError::Kind::dataCorrupted,
         "Ungültige Daten: JSON-Fehler an Position 4: ':' erwartet"},
    };
    for (const Case& c : cases) {
        try {
            JSONCoding::decode<Catalog>(c.input);
            ADD_FAILURE() << c.input;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.input;
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(JSONCodingTest, WriterSettings) {
    JSONValue value = JSONValue::parse(R"({"b":"a/b","a":[],"c":{},"d":[1,{"x":"\b\u0001"}]})");
    EXPECT_EQ(JSONCoding::write(value), R"({"b":"a\/b","a":[],"c":{},"d":[1,{"x":"\b\u0001"}]})");
    EXPECT_EQ(JSONCoding::write(value, {.prettyPrinted = true, .sortedKeys = true, .withoutEscapingSlashes = true}),
              "{\n  \"a\" : [\n\n  ],\n  \"b\" : \"a/b\",\n  \"c\" : {\n\n  },\n  \"d\" : [\n    1,\n    {\n"
              "      \"x\" : \"\\b\\u0001\"\n    }\n  ]\n}");
}

}  // namespace
}  // namespace klt
