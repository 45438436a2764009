#pragma once

// Record coding on top of JSONValue, in the manner of the reference JSON
// encoder and decoder that the product's stored files and signatures were
// first written with (its byte form and number rules are kept here):
//
//   void decode(const JSONValue& json, Artifact& out) {
//       JSONDecoding::Object object(json);          // "Objekt erwartet" otherwise
//       object.required("url", out.url);            // missing or null: error
//       object.optional("size", out.size);          // missing or null: absent
//       out.kind = object.value("kind", "plain");
//   }
//   JSONValue encode(const Artifact& artifact) {
//       JSONEncoding::Object object;
//       object.add("url", artifact.url);
//       object.add("size", artifact.size);          // absent optionals are left out
//       return object.take();
//   }
//   Artifact a = JSONCoding::decode<Artifact>(bytes);
//   std::string text = JSONCoding::encode(a, {.prettyPrinted = true, .sortedKeys = true});
//
// Records put their decode/encode overloads in namespace klt next to the
// record; the templates below find them by argument-dependent lookup. (Code in
// a nested namespace that declares its own decode/encode hides these for plain
// calls: write klt::encode(3.5) there.)

#include "KLTFoundation/Date.h"
#include "KLTFoundation/JSONValue.h"
#include "KLTFoundation/SemVer.h"
#include "Platform/Error.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace klt {

// A value that does not fit the record. what(): "Ungültige Daten bei
// „games[2].id“: Text erwartet", or "Ungültige Daten: …" at the top level.
class DecodingError : public Error {
public:
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };
    DecodingError(Kind kind, std::string debugDescription);

    Kind kind() const { return kind_; }
    // "games[2].id"; empty at the top level.
    const std::string& path() const { return path_; }
    const std::string& debugDescription() const { return debugDescription_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // Used while the error travels up through the containers.
    void prependKey(std::string_view key);
    void prependIndex(size_t index);

    static DecodingError typeMismatch(std::string_view expected);  // "<expected> erwartet"
    static DecodingError dataCorrupted(std::string debugDescription);

private:
    void update();

    Kind kind_;
    std::string path_;
    std::string debugDescription_;
    std::string message_;
};

// A value that has no JSON form (a number that is not finite).
class EncodingError : public Error {
public:
    using Error::Error;
};

// Decoding of the basic types. Integers accept whole numbers only ("1.0" and
// "1e2" are whole, "1.5" is not); a JSONValue field is taken as the reference
// decoder would hand it over: members sorted by key, numbers as integer or
// shortest double text; a date is an ISO 8601 internet date-time string; a
// version is a string ("Ungültige Version <text>" when it holds none).
void decode(const JSONValue& json, std::string& out);
void decode(const JSONValue& json, bool& out);
void decode(const JSONValue& json, int64_t& out);
void decode(const JSONValue& json, int& out);
void decode(const JSONValue& json, double& out);
void decode(const JSONValue& json, SemVer& out);
void decode(const JSONValue& json, Date& out);
void decode(const JSONValue& json, JSONValue& out);
template <class T>
void decode(const JSONValue& json, std::optional<T>& out);
template <class T>
void decode(const JSONValue& json, std::vector<T>& out);
template <class T>
void decode(const JSONValue& json, std::map<std::string, T>& out);

JSONValue encode(const std::string& value);
JSONValue encode(const char* value);
JSONValue encode(bool value);
JSONValue encode(int64_t value);
JSONValue encode(int value);
JSONValue encode(double value);  // throws EncodingError for NaN and infinity
JSONValue encode(const SemVer& value);
JSONValue encode(const Date& value);
JSONValue encode(const JSONValue& value);
template <class T>
JSONValue encode(const std::optional<T>& value);  // null when absent
template <class T>
JSONValue encode(const std::vector<T>& value);
template <class T>
JSONValue encode(const std::map<std::string, T>& value);

namespace JSONDecoding {

// Decodes json as a T (T need not be default-constructible when it is SemVer).
template <class T>
T as(const JSONValue& json);

// A JSON object seen as a record: keys looked up with the last occurrence
// winning (as the reference decoder does), unknown keys ignored, and every
// error carrying the key path.
class Object {
public:
    // Views json, which must outlive the view; typeMismatch "Objekt erwartet".
    explicit Object(const JSONValue& json);
    explicit Object(JSONValue&&) = delete;

    // The value under key (last occurrence), nullptr when missing. A null is returned as is.
    const JSONValue* find(std::string_view key) const;
    // Present and not null.
    bool contains(std::string_view key) const;

    // Missing: keyNotFound; null: valueNotFound.
    template <class T>
    void required(std::string_view key, T& out) const;
    template <class T>
    T required(std::string_view key) const;

    // Missing or null: absent; a present value of the wrong type still fails.
    template <class T>
    void optional(std::string_view key, std::optional<T>& out) const;
    template <class T>
    std::optional<T> optional(std::string_view key) const;

    // The decoded value, or fallback when missing or null.
    template <class T>
    T value(std::string_view key, T fallback) const;
    std::string value(std::string_view key, const char* fallback) const { return value<std::string>(key, fallback); }

private:
    const JSONValue* require(std::string_view key) const;

    const JSONValue::Object* members_;
};

}  // namespace JSONDecoding

namespace JSONEncoding {

// encode(value) found by argument-dependent lookup, for callers whose own
// namespace hides the overloads.
template <class T>
JSONValue encoded(const T& value) {
    return encode(value);
}

// Builds a record's JSON object in field order; absent optionals are left out.
class Object {
public:
    template <class T>
    Object& add(std::string_view key, const T& value) {
        members_.emplace_back(std::string(key), encode(value));
        return *this;
    }
    template <class T>
    Object& add(std::string_view key, const std::optional<T>& value) {
        if (value)
            add(key, *value);
        return *this;
    }

    JSONValue take() { return JSONValue::object(std::move(members_)); }

private:
    JSONValue::Object members_;
};

}  // namespace JSONEncoding

namespace JSONCoding {

// The reference encoder's output options. Default: compact, members in
// record order, "/" written as "\/".
struct OutputFormatting {
    bool prettyPrinted = false;  // 2-space indent, "key" : value, empty containers "[\n\n]"
    bool sortedKeys = false;  // members sorted by the UTF-8 bytes of their keys
    bool withoutEscapingSlashes = false;
};

// Writes a document as the reference encoder does (\b \f \n \r \t short,
// other control characters as \u00xx, non-ASCII as is, no final line feed).
std::string write(const JSONValue& json, OutputFormatting formatting = {});

// Parses bytes and decodes a T. Text that is not JSON fails with a
// dataCorrupted DecodingError holding the parse error.
template <class T>
T decode(std::string_view bytes);

template <class T>
std::string encode(const T& value, OutputFormatting formatting = {});

// JSONValue::parse with a parse error turned into a dataCorrupted DecodingError.
JSONValue parseForDecoding(std::string_view bytes);

}  // namespace JSONCoding

// ---- implementation of the templates ----

namespace JSONDecoding {

template <class T>
T as(const JSONValue& json) {
    if constexpr (std::is_same_v<T, SemVer>) {
        SemVer value({});
        decode(json, value);
        return value;
    } else {
        T value{};
        decode(json, value);
        return value;
    }
}

// Runs decoding, putting key in front of the path of any error it throws.
template <class Decoding>
auto underKey(std::string_view key, Decoding&& decoding) {
    try {
        return decoding();
    } catch (DecodingError& error) {
        error.prependKey(key);
        throw;
    }
}

template <class T>
void Object::required(std::string_view key, T& out) const {
    const JSONValue* json = require(key);
    underKey(key, [&] { decode(*json, out); });
}

template <class T>
T Object::required(std::string_view key) const {
    const JSONValue* json = require(key);
    return underKey(key, [&] { return as<T>(*json); });
}

template <class T>
void Object::optional(std::string_view key, std::optional<T>& out) const {
    out = optional<T>(key);
}

template <class T>
std::optional<T> Object::optional(std::string_view key) const {
    const JSONValue* json = find(key);
    if (!json || json->isNull())
        return std::nullopt;
    return underKey(key, [&] { return std::optional<T>(as<T>(*json)); });
}

template <class T>
T Object::value(std::string_view key, T fallback) const {
    std::optional<T> found = optional<T>(key);
    return found ? std::move(*found) : std::move(fallback);
}

}  // namespace JSONDecoding

template <class T>
void decode(const JSONValue& json, std::optional<T>& out) {
    if (json.isNull())
        out.reset();
    else
        out = JSONDecoding::as<T>(json);
}

template <class T>
void decode(const JSONValue& json, std::vector<T>& out) {
    const JSONValue::Array* elements = json.arrayValue();
    if (!elements)
        throw DecodingError::typeMismatch("Liste");
    out.clear();
    out.reserve(elements->size());
    for (size_t index = 0; index < elements->size(); ++index) {
        try {
            out.push_back(JSONDecoding::as<T>((*elements)[index]));
        } catch (DecodingError& error) {
            error.prependIndex(index);
            throw;
        }
    }
}

template <class T>
void decode(const JSONValue& json, std::map<std::string, T>& out) {
    const JSONValue::Object* members = json.objectValue();
    if (!members)
        throw DecodingError::typeMismatch("Objekt");
    out.clear();
    // No structured binding: clang 14 cannot capture one in a lambda.
    for (const auto& member : *members)
        out.insert_or_assign(member.first,
                             JSONDecoding::underKey(member.first, [&] { return JSONDecoding::as<T>(member.second); }));
}

template <class T>
JSONValue encode(const std::optional<T>& value) {
    return value ? encode(*value) : JSONValue();
}

template <class T>
JSONValue encode(const std::vector<T>& value) {
    JSONValue::Array elements;
    elements.reserve(value.size());
    for (const T& element : value)
        elements.push_back(encode(element));
    return JSONValue::array(std::move(elements));
}

template <class T>
JSONValue encode(const std::map<std::string, T>& value) {
    JSONValue::Object members;
    members.reserve(value.size());
    for (const auto& [key, element] : value)
        members.emplace_back(key, encode(element));
    return JSONValue::object(std::move(members));
}

template <class T>
T JSONCoding::decode(std::string_view bytes) {
    return JSONDecoding::as<T>(parseForDecoding(bytes));
}

template <class T>
std::string JSONCoding::encode(const T& value, OutputFormatting formatting) {
    return write(JSONEncoding::encoded(value), formatting);
}

}  // namespace klt
