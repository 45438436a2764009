/*
 * Maps between JSON values and basic C++ types, and brings raw JSON values into one normal form.
 * Decoding checks the JSON kind, then the value, and reports failures as DecodingError, whose path
 * grows as the error travels outwards through arrays and objects. Encoding builds JSON values,
 * with doubles given a fixed text form so that equal values are written alike. Raw values pass
 * through normalized() in both directions, with a flag choosing between the decoder's and the
 * encoder's rules for numbers and key order.
 */
#include "KLTFoundation/JSONCoding.h"

#include "KLTFoundation/JSONWriter.h"
#include "KLTFoundation/UTF8.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace klt {

// ---- errors ----

DecodingError::DecodingError(Kind kind, std::string debugDescription)
    : Error(debugDescription), kind_(kind), debugDescription_(std::move(debugDescription)) {
    // Replaces the plain description handed to the base class with the prefixed message, even
    // while the path is still empty.
    update();
}

DecodingError DecodingError::typeMismatch(std::string_view expected) {
    return DecodingError(Kind::typeMismatch, std::string(expected) + " erwartet");
}

DecodingError DecodingError::dataCorrupted(std::string debugDescription) {
    return DecodingError(Kind::dataCorrupted, std::move(debugDescription));
}

// The path is built from the inside out. Prepending the key "id", the index 2 and the key "games"
// gives "id", "[2].id" and "games[2].id"; no dot goes before a bracket.
void DecodingError::prependKey(std::string_view key) {
    if (path_.empty())
        path_ = std::string(key);
    else if (path_[0] == '[')
        path_ = std::string(key) + path_;
    else
        path_ = std::string(key) + "." + path_;
    update();
}

void DecodingError::prependIndex(size_t index) {
    std::string prefix = "[";
    prefix += std::to_string(index);
    prefix += ']';
    // Indexes of nested arrays join directly, as in "[1][0]".
    path_ = path_.empty() || path_[0] == '[' ? prefix + path_ : prefix + "." + path_;
    update();
}

void DecodingError::update() {
    message_ = path_.empty() ? "Ungültige Daten: " + debugDescription_
                             : "Ungültige Daten bei „" + path_ + "“: " + debugDescription_;
}

// ---- decoding the basic types ----

void decode(const JSONValue& json, std::string& out) {
    // As in the other basic decoders, out is assigned after all checks have passed, so a failure
    // leaves it unchanged.
    const std::string* text = json.stringValue();
    if (!text)
        throw DecodingError::typeMismatch("Text");
    out = *text;
}

void decode(const JSONValue& json, bool& out) {
    std::optional<bool> value = json.boolValue();
    if (!value)
        throw DecodingError::typeMismatch("Wahrheitswert");
    out = *value;
}

namespace {

bool fitsInt64(double value) {
    // 2^63 is the first double beyond int64_t.
    return std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

// Whole numbers only; "1.0" and "1e2" are whole.
int64_t wholeNumber(const JSONValue& json, int64_t low, int64_t high) {
    const std::string* text = json.numberText();
    if (!text)
        throw DecodingError::typeMismatch("Ganzzahl");
    // The integer reading comes first because a double cannot hold each integer above 2^53:
    // 9007199254740993 would turn into 9007199254740992. The double is the fallback for texts such
    // as "1e2".
    std::optional<int64_t> value = json.intValue();
    if (!value) {
        std::optional<double> real = json.doubleValue();
        if (real && fitsInt64(*real))
            value = static_cast<int64_t>(*real);
    }
    if (!value || *value < low || *value > high)
        throw DecodingError::dataCorrupted("Zahl " + *text + " ist keine passende Ganzzahl");
    return *value;
}

}  // namespace

void decode(const JSONValue& json, int64_t& out) {
    out = wholeNumber(json, INT64_MIN, INT64_MAX);
}

void decode(const JSONValue& json, int& out) {
    // The limits make the narrowing lossless; 3000000000 is refused where int has 32 bits.
    out = static_cast<int>(wholeNumber(json, INT_MIN, INT_MAX));
}

void decode(const JSONValue& json, double& out) {
    const std::string* text = json.numberText();
    if (!text)
        throw DecodingError::typeMismatch("Zahl");
    // A value that is no number at all is a type mismatch, while a number without a double reading
    // counts as corrupted data.
    std::optional<double> value = json.doubleValue();
    if (!value)
        throw DecodingError::dataCorrupted("Zahl " + *text + " passt nicht in eine Gleitkommazahl");
    out = *value;
}

void decode(const JSONValue& json, SemVer& out) {
    const std::string* text = json.stringValue();
    if (!text)
        throw DecodingError::typeMismatch("Text");
    std::optional<SemVer> version = SemVer::parse(*text);
    if (!version)
        throw DecodingError::dataCorrupted("Ungültige Version " + *text);
    out = std::move(*version);
}

void decode(const JSONValue& json, Date& out) {
    const std::string* text = json.stringValue();
    if (!text)
        throw DecodingError::typeMismatch("Text");
    std::optional<Date> date = Date::parseISO8601(*text);
    if (!date)
        throw DecodingError::dataCorrupted("Datum " + JSONValue::quote(*text) + " ist kein ISO-8601-Zeitpunkt");
    out = *date;
}

namespace {

// The reference encoder's shortest text of a finite double: plain decimals from 1e-4
// up to 2^53, else d.ddde±XX.
std::string doubleText(double value) {
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double:
    // 1234.5 becomes "1.2345e+03", which is split below into the digits "12345" and the exponent
    // 3.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
    bool negative = scientific[0] == '-';
    if (negative)
        scientific.remove_prefix(1);
    size_t e = scientific.find('e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus sign is stepped over.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(),
                    exponent);
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.')
            digits += c;
    std::string out = negative ? "-" : "";
    if (value == 0)
        return out + "0";
    // The exponent has at least two digits: 0.00001 gives "1e-05", and 2^53 gives
    // "9.007199254740992e+15".
    if (exponent < -4 || std::abs(value) >= 9007199254740992.0) {
        out += digits[0];
        if (digits.size() > 1)
            out.append(".").append(digits, 1);
        out += exponent < 0 ? "e-" : "e+";
        int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
        return out;
    }
    // 0.00025 has the digits "25" and the exponent -4, so three zeros follow the point.
    if (exponent < 0)
        return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    // 1234.5 has four integer digits and splits into "1234" and "5". A value with fewer digits
    // than places is filled up with zeros.
    size_t integerDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integerDigits)
        return out + digits + std::string(integerDigits - digits.size(), '0');
    return out + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

// A whole number without fraction digits, else the shortest double text.
JSONValue encodedDouble(double value) {
    // Below 2^53 the cast is exact, so 3.0 is written as 3. Larger whole numbers take the exponent
    // form of doubleText.
    if (std::trunc(value) == value && std::abs(value) < 9007199254740992.0)
        return JSONValue::integer(static_cast<int64_t>(value));
    return JSONValue::number(doubleText(value));
}

// A number as the reference decoder hands it over (a whole number that fits
// as integer, else a double, else a decoding error), or as its encoder writes
// it (an integer text as is, else the double read from the text; 0 when it
// reads as none).
JSONValue normalizedNumber(const JSONValue& json, bool decoding) {
    if (std::optional<int64_t> integer = json.intValue())
        return JSONValue::integer(*integer);
    std::optional<double> real = json.doubleValue();
    if (!real && decoding)
        throw DecodingError::dataCorrupted("Unbekannter JSON-Wert");
    if (!real)
        return JSONValue::integer(0);
    // The two directions differ for a large whole double: 1e18 arriving here becomes an integer
    // when decoding, but the text "1e+18" when encoding.
    if (decoding && fitsInt64(*real))
        return JSONValue::integer(static_cast<int64_t>(*real));
    return encodedDouble(*real);
}

// Duplicate keys keep the last value at the first key's place.
JSONValue::Object uniqueMembers(const JSONValue::Object& members) {
    JSONValue::Object unique;
    unique.reserve(members.size());
    std::unordered_map<std::string, size_t> places;
    for (const auto& [key, value] : members) {
        // unique.size() is the index the member gets if the key is new. Keys are compared in
        // canonical Unicode form, but the first spelling is kept: a:1, b:2, a:3 becomes a:3, b:2.
        auto [place, isNew] = places.try_emplace(UTF8::canonical(key), unique.size());
        if (isNew)
            unique.emplace_back(key, value);
        else
            unique[place->second].second = value;
    }
    return unique;
}

// decoding: members sorted by key; both: duplicate keys merged, numbers normalized.
JSONValue normalized(const JSONValue& json, bool decoding) {
    switch (json.kind()) {
    case JSONValue::Kind::number:
        return normalizedNumber(json, decoding);
    case JSONValue::Kind::array: {
        JSONValue::Array elements;
        elements.reserve(json.arrayValue()->size());
        for (const JSONValue& element : *json.arrayValue()) {
            try {
                elements.push_back(normalized(element, decoding));
            } catch (DecodingError& error) {
                // The failed element was not appended, so the current size is its index. The error
                // is caught by reference, so the rethrown object carries the longer path.
                error.prependIndex(elements.size());
                throw;
            }
        }
        return JSONValue::array(std::move(elements));
    }
    case JSONValue::Kind::object: {
        JSONValue::Object members = uniqueMembers(*json.objectValue());
        for (auto& member : members)
            member.second = JSONDecoding::underKey(member.first, [&] { return normalized(member.second, decoding); });
        if (decoding)
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        return JSONValue::object(std::move(members));
    }
    default:
        return json;
    }
}

}  // namespace

void decode(const JSONValue& json, JSONValue& out) {
    out = normalized(json, true);
}

// ---- encoding the basic types ----

JSONValue encode(const std::string& value) {
    return JSONValue::string(value);
}

// Without this overload a string literal would pick the bool version, since pointer to bool is a
// standard conversion and ranks above building a std::string.
JSONValue encode(const char* value) {
    return JSONValue::string(value);
}

JSONValue encode(bool value) {
    return JSONValue::boolean(value);
}

JSONValue encode(int64_t value) {
    return JSONValue::integer(value);
}

JSONValue encode(int value) {
    return JSONValue::integer(value);
}

JSONValue encode(double value) {
    // JSON has no text for NaN or infinity, so they are refused before encodedDouble formats them.
    if (!std::isfinite(value))
        throw EncodingError(std::isnan(value) ? "Ungültiger Zahlenwert für JSON: NaN"
                                              : "Ungültiger Zahlenwert für JSON: unendlich");
    return encodedDouble(value);
}

JSONValue encode(const SemVer& value) {
    return JSONValue::string(value.description());
}

JSONValue encode(const Date& value) {
    return JSONValue::string(value.iso8601());
}

JSONValue encode(const JSONValue& value) {
    return normalized(value, false);
}

// ---- decoding from bytes ----

namespace JSONDecoding {

Object::Object(const JSONValue& json) : members_(json.objectValue()) {
    if (!members_)
        throw DecodingError::typeMismatch("Objekt");
}

// Searching from the back makes the last duplicate win, in line with uniqueMembers. The returned
// pointer refers to the stored member, so it must not outlive it.
const JSONValue* Object::find(std::string_view key) const {
    for (auto member = members_->rbegin(); member != members_->rend(); ++member) {
        if (UTF8::canonicallyEqual(member->first, key))
            return &member->second;
    }
    return nullptr;
}

// A key holding null counts as absent; find() tells the two apart.
bool Object::contains(std::string_view key) const {
    const JSONValue* json = find(key);
    return json && !json->isNull();
}

// Never returns null. A missing key and a null value give different error kinds, and the key is
// put into the path here because there is no value whose decoding could fail later.
const JSONValue* Object::require(std::string_view key) const {
    const JSONValue* json = find(key);
    if (!json) {
        DecodingError error(DecodingError::Kind::keyNotFound, "Schlüssel fehlt");
        error.prependKey(key);
        throw error;
    }
    if (json->isNull()) {
        DecodingError error(DecodingError::Kind::valueNotFound, "Wert fehlt (null)");
        error.prependKey(key);
        throw error;
    }
    return json;
}

}  // namespace JSONDecoding

// ---- writing ----

namespace JSONCoding {

std::string write(const JSONValue& json, OutputFormatting formatting) {
    std::string out;
    // Without pretty printing the indent is unset rather than an empty string. The slash option is
    // inverted, as the writer asks whether to escape.
    JSONWriter::write(out, json,
                      {.indent = formatting.prettyPrinted ? std::optional<std::string>("  ") : std::nullopt,
                       .sortedKeys = formatting.sortedKeys,
                       .escapedSlashes = !formatting.withoutEscapingSlashes,
                       .encoderForm = true});
    return out;
}

JSONValue parseForDecoding(std::string_view bytes) {
    // Syntax errors become DecodingError, so callers handle malformed text and unsuitable values
    // through one type.
    try {
        return JSONValue::parse(bytes);
    } catch (const JSONParseError& error) {
        throw DecodingError::dataCorrupted(error.what());
    }
}

}  // namespace JSONCoding

}  // namespace klt
