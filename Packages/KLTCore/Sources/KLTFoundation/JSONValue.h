#pragma once

#include "Platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace klt {

// A JSON syntax error: "JSON-Fehler an Position <byte offset>: <message>".
class JSONParseError : public Error {
public:
    JSONParseError(size_t offset, std::string message);
    size_t offset() const { return offset_; }
    const std::string& message() const { return message_; }

private:
    size_t offset_;
    std::string message_;
};

// A failed JSON Pointer access; every message names the whole pointer.
class JSONPointerError : public Error {
public:
    enum class Kind { invalidPointer, missingParent, notAContainer };
    JSONPointerError(Kind kind, std::string pointer);
    Kind kind() const { return kind_; }
    const std::string& pointer() const { return pointer_; }

private:
    Kind kind_;
    std::string pointer_;
};

// An order-keeping JSON document: objects are ordered member lists (duplicate
// keys allowed, lookups take the first), numbers keep the text they were read
// with, so a configuration file can be changed in a few places and written
// back with everything else as it was. Keys and strings compare as Unicode
// text (canonically equivalent forms are equal).
class JSONValue {
public:
    enum class Kind { null, boolean, number, string, array, object };
    using Array = std::vector<JSONValue>;
    using Member = std::pair<std::string, JSONValue>;
    using Object = std::vector<Member>;

    // Documents nest at most this deep; deeper input is a parse error.
    static constexpr int maxDepth = 512;

    JSONValue() = default;  // null
    static JSONValue boolean(bool value);
    // The text must read as a JSON number ("1.50", "1e3"); it is kept as given.
    static JSONValue number(std::string text);
    static JSONValue integer(int64_t value);
    static JSONValue string(std::string text);
    static JSONValue array(Array elements = {});
    static JSONValue object(Object members = {});

    // Parses UTF-8 bytes; throws JSONParseError. Invalid UTF-8 inside strings
    // becomes U+FFFD.
    static JSONValue parse(std::string_view bytes);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    std::optional<bool> boolValue() const;
    // The number's text read strictly as a 64-bit decimal integer ("1.0" gives nothing).
    std::optional<int64_t> intValue() const;
    // The number's text read as a double; nothing beyond the range of a double.
    std::optional<double> doubleValue() const;
    const std::string* numberText() const;
    const std::string* stringValue() const;
    const Array* arrayValue() const;
    Array* arrayValue();
    const Object* objectValue() const;
    Object* objectValue();

    // The value of the first member named key; nullptr when missing or not an object.
    const JSONValue* member(std::string_view key) const;
    JSONValue* member(std::string_view key);

    // Pretty-printed: each member or element on its own line, indented by
    // indent per level, "key": value, nothing sorted, "/" and non-ASCII as is.
    std::string serialized(std::string_view indent, bool trailingNewline) const;

    // The JSON string literal of text (tab, LF, CR, quote, backslash escaped
    // short, other control characters as \u00xx).
    static std::string quote(std::string_view text);

    // Structural equality; numbers are equal when their texts or their values are.
    bool operator==(const JSONValue& other) const;

    // JSON Pointer: "" is the whole document, else "/"-separated tokens with
    // "~1" for "/" and "~0" for "~". Throws invalidPointer.
    static std::vector<std::string> pointerTokens(std::string_view pointer);
    // The value at pointer, nullptr when the path does not exist.
    const JSONValue* valueAt(std::string_view pointer) const;
    // Writes value at pointer. Missing object members are created (as objects
    // on the way) only with createMissing; arrays never grow. A pointer of
    // more than maxDepth tokens, or one that puts the value's containers
    // deeper than maxDepth, is invalid. On failure the document is unchanged.
    void set(JSONValue value, std::string_view pointer, bool createMissing);
    // Deep merge: objects merge key by key (new keys appended), anything else replaces.
    void merge(const JSONValue& other);

private:
    struct Number {
        std::string text;
    };
    using Storage = std::variant<std::monostate, bool, Number, std::string, Array, Object>;

    explicit JSONValue(Storage storage) : storage_(std::move(storage)) {}

    Storage storage_;
};

}  // namespace klt
