/*
 * Turns JSON text into a tree of JSONValue nodes and gives access to it by type, key and pointer,
 * along with comparison, writing and merging. Parser makes one forward pass over the bytes and
 * builds nodes that own their text, so the input may go away after parsing. Numbers stay as the
 * characters read and become integers or doubles only on request. Objects are lists that keep
 * member order and repeated keys; lookup by key returns the first match. The pointer functions
 * split the path first and then walk down from this node, while writing is handed to JSONWriter.
 */
#include "KLTFoundation/JSONValue.h"

#include "KLTFoundation/JSONWriter.h"
#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace klt {

// The base class gets its full text while message is still intact, and only then is message moved
// into message_. Bases are initialised before members, so this order is guaranteed.
JSONParseError::JSONParseError(size_t offset, std::string message)
    : Error("JSON-Fehler an Position " + std::to_string(offset) + ": " + message),
      offset_(offset),
      message_(std::move(message)) {}

namespace {

// The last kind leaves the switch by break, so the function ends in a return on each path while
// the switch still names every kind.
std::string pointerErrorText(JSONPointerError::Kind kind, const std::string& pointer) {
    switch (kind) {
    case JSONPointerError::Kind::invalidPointer:
        return "Ungültiger JSON-Pointer: " + pointer;
    case JSONPointerError::Kind::missingParent:
        return "Elternelement fehlt für " + pointer;
    case JSONPointerError::Kind::notAContainer:
        break;
    }
    return "Kein Objekt/Array an " + pointer;
}

}  // namespace

// pointerErrorText reads pointer by reference during base construction, which comes before the
// move into pointer_.
JSONPointerError::JSONPointerError(Kind kind, std::string pointer)
    : Error(pointerErrorText(kind, pointer)), kind_(kind), pointer_(std::move(pointer)) {}

// ---- parsing ----

namespace {

// Declared ahead because parseNumber, inside the class, calls it before its definition further
// down.
bool isNumberText(std::string_view text);

// Recursive descent over a byte view with one cursor, position_. Each parse function starts on the
// first byte of its construct and leaves the cursor just behind the last one. Errors leave as
// JSONParseError with a byte offset, not a character offset.
class Parser {
public:
    explicit Parser(std::string_view input) : input_(input) {}

    // Exactly one value may stand in the text, with whitespace around it. Empty or blank input
    // fails in parseValue as an unexpected end, and "1 2" fails at offset 2.
    JSONValue parseDocument() {
        skipWhitespace();
        JSONValue value = parseValue(0);
        skipWhitespace();
        if (position_ < input_.size())
            fail(position_, "Zusätzliche Zeichen");
        return value;
    }

private:
    // Being noreturn matters to callers that have nothing to go on with after an error, such as
    // hex4, where digit stays unset on that branch.
    [[noreturn]] static void fail(size_t offset, std::string message) {
        throw JSONParseError(offset, std::move(message));
    }

    bool atEnd() const { return position_ >= input_.size(); }
    char peek() const { return input_[position_]; }

    void skipWhitespace() {
        while (position_ < input_.size()) {
            char c = input_[position_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++position_;
        }
    }

    // depth counts the containers around this value, so the top-level call passes 0 and an
    // outermost array or object is entered with 1. Scalars add no level.
    JSONValue parseValue(int depth) {
        if (atEnd())
            fail(input_.size(), "Unerwartetes Ende");
        switch (peek()) {
        case '"':
            return JSONValue::string(parseString());
        case '[':
            return parseArray(depth + 1);
        case '{':
            return parseObject(depth + 1);
        case 't':
            expect("true");
            return JSONValue::boolean(true);
        case 'f':
            expect("false");
            return JSONValue::boolean(false);
        case 'n':
            expect("null");
            return JSONValue();
        default:
            // Whatever starts no other kind of value ends up here, so a stray letter or the "]"
            // after a trailing comma in "[1,]" is reported as an invalid number.
            return parseNumber();
        }
    }

    static std::string quotedExpectation(std::string_view literal) {
        std::string message = "'";
        message += literal;
        message += "' erwartet";
        return message;
    }

    // Stops at the first byte that differs: "trux" fails at offset 3. What follows the literal is
    // left to the caller, so "nullx" is refused there, not here.
    void expect(std::string_view literal) {
        for (char c : literal) {
            if (atEnd() || peek() != c)
                fail(atEnd() ? input_.size() : position_, quotedExpectation(literal));
            ++position_;
        }
    }

    // Runs before the bracket is consumed, so the offset points at the container that is one too
    // deep. The limit also bounds the recursion between parseValue, parseObject and parseArray,
    // and with it the stack used by hostile nesting.
    void enter(int depth) const {
        if (depth > JSONValue::maxDepth)
            fail(position_, "Zu tief verschachtelt (mehr als " + std::to_string(JSONValue::maxDepth) + " Ebenen)");
    }

    JSONValue parseObject(int depth) {
        enter(depth);
        ++position_;  // {
        JSONValue::Object members;
        skipWhitespace();
        if (!atEnd() && peek() == '}') {
            ++position_;
            return JSONValue::object(std::move(members));
        }
        while (true) {
            skipWhitespace();
            // This check also refuses a trailing comma: after "," the loop comes back here and
            // finds "}" instead of a quote.
            if (atEnd() || peek() != '"')
                fail(atEnd() ? input_.size() : position_, "Schlüssel erwartet");
            std::string key = parseString();
            skipWhitespace();
            expect(":");
            skipWhitespace();
            // Members are appended without looking for an equal key, so {"a":1,"a":2} keeps both
            // entries in their order.
            members.emplace_back(std::move(key), parseValue(depth));
            skipWhitespace();
            if (atEnd())
                fail(input_.size(), "Unerwartetes Ende im Objekt");
            char c = peek();
            // The separator is consumed before it is judged, which is why the error below points
            // at position_ - 1.
            ++position_;
            if (c == '}')
                return JSONValue::object(std::move(members));
            if (c != ',')
                fail(position_ - 1, "',' oder '}' erwartet");
        }
    }

    JSONValue parseArray(int depth) {
        enter(depth);
        ++position_;  // [
        JSONValue::Array elements;
        skipWhitespace();
        if (!atEnd() && peek() == ']') {
            ++position_;
            return JSONValue::array(std::move(elements));
        }
        while (true) {
            skipWhitespace();
            elements.push_back(parseValue(depth));
            skipWhitespace();
            if (atEnd())
                fail(input_.size(), "Unerwartetes Ende im Array");
            char c = peek();
            ++position_;
            if (c == ']')
                return JSONValue::array(std::move(elements));
            if (c != ',')
                fail(position_ - 1, "',' oder ']' erwartet");
        }
    }

    // Collects the raw bytes first; only invalid UTF-8 makes a second pass.
    std::string parseString() {
        ++position_;  // opening quote
        std::string bytes;
        // Fed only by the raw runs, not by escapes, so a string of plain ASCII and escapes skips
        // the UTF-8 check. The check itself waits until the whole string is collected.
        unsigned char high = 0;  // any byte >= 0x80 sets the top bit
        while (true) {
            size_t start = position_;
            const char* data = input_.data();
            size_t size = input_.size();
            // Scanning bytes works in UTF-8 because a quote or backslash never occurs inside a
            // multi-byte character. Raw control characters, line feeds included, are taken as they
            // are.
            while (position_ < size && data[position_] != '"' && data[position_] != '\\') {
                high |= static_cast<unsigned char>(data[position_]);
                ++position_;
            }
            bytes.append(data + start, position_ - start);
            if (position_ >= size)
                fail(size, "Unbeendete Zeichenkette");
            if (data[position_] == '"') {
                ++position_;
                break;
            }
            ++position_;  // backslash
            if (position_ >= size)
                fail(size, "Unbeendete Zeichenkette");
            char c = data[position_];
            switch (c) {
            case '"':
            case '/':
            case '\\':
                bytes += c;
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'u':
                parseUnicodeEscape(bytes);
                // Skips the shared step at the end of the loop, since hex4 has already moved past
                // the last digit; stepping again would swallow the next character.
                continue;
            default:
                fail(position_, "Ungültige Escape-Sequenz");
            }
            ++position_;
        }
        if ((high & 0x80) && !UTF8::isValid(bytes))
            return UTF8::repaired(bytes);
        return bytes;
    }

    // position_ is at the "u"; leaves it after the last hex digit used.
    uint32_t hex4() {
        size_t u = position_;
        // Five bytes are the "u" and its four digits. position_ lies on the "u", so the
        // subtraction cannot wrap, and after this test the loop can index without further checks.
        if (input_.size() - u < 5)
            fail(u, "Ungültiges \\u");
        uint32_t value = 0;
        for (size_t i = 1; i <= 4; ++i) {
            char c = input_[u + i];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t>(c - 'A' + 10);
            else
                fail(u, "Ungültiges \\u");
            value = value * 16 + digit;
        }
        position_ = u + 5;
        return value;
    }

    // A high surrogate directly followed by a low one makes one scalar; every
    // surrogate left alone becomes "?".
    void parseUnicodeEscape(std::string& bytes) {
        uint32_t unit = hex4();
        while (unit >= 0xD800 && unit <= 0xDBFF && input_.size() - position_ >= 2 && input_[position_] == '\\' &&
               input_[position_ + 1] == 'u') {
            ++position_;
            uint32_t next = hex4();
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Each half carries ten bits. D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 =
                // 0x1F600.
                UTF8::append(bytes, 0x10000 + (unit - 0xD800) * 0x400 + (next - 0xDC00));
                return;
            }
            bytes += '?';
            unit = next;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            bytes += '?';
        else
            UTF8::append(bytes, unit);
    }

    static bool isNumberByte(char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    }

    // Takes the longest run of bytes that can occur in a number and then judges it as a whole, so
    // "1-2" is one invalid number and not a number with something behind it. The error offset is
    // the end of that run. An empty run fails too, which guarantees that a value always consumes
    // input.
    JSONValue parseNumber() {
        size_t start = position_;
        while (position_ < input_.size() && isNumberByte(input_[position_]))
            ++position_;
        std::string_view run = input_.substr(start, position_ - start);
        if (!isNumberText(run))
            fail(position_, "Ungültige Zahl");
        return JSONValue::number(std::string(run));
    }

    std::string_view input_;
    size_t position_ = 0;
};

// Wider than the JSON grammar: a leading "+", leading zeros, ".5" and "1." all pass. At least one
// digit is needed before the exponent and, if there is an "e", one after it, so ".", "-" and "1e"
// fail.
bool isNumberText(std::string_view text) {
    size_t i = 0;
    size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over makes the text invalid: in "1.2.3" the second point ends the digit loop
    // at index 3, short of the end.
    return i == n;
}

}  // namespace

// The parser holds just a view of bytes, which lasts for this one expression.
JSONValue JSONValue::parse(std::string_view bytes) {
    return Parser(bytes).parseDocument();
}

// ---- construction and access ----

JSONValue JSONValue::boolean(bool value) {
    // in_place_type names the alternative outright, here and in the other factories, so no
    // implicit conversion decides what kind of value is stored.
    return JSONValue(Storage(std::in_place_type<bool>, value));
}

// The text is stored unchecked. The parser has passed it through isNumberText and integer() writes
// plain digits; other callers must bring valid number text themselves.
JSONValue JSONValue::number(std::string text) {
    return JSONValue(Storage(std::in_place_type<Number>, Number{std::move(text)}));
}

JSONValue JSONValue::integer(int64_t value) {
    // The longest int64_t, the minimum, takes 20 characters with its sign, so to_chars always has
    // room and its error code needs no check.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return number(std::string(buffer, result.ptr));
}

JSONValue JSONValue::string(std::string text) {
    return JSONValue(Storage(std::in_place_type<std::string>, std::move(text)));
}

JSONValue JSONValue::array(Array elements) {
    return JSONValue(Storage(std::in_place_type<Array>, std::move(elements)));
}

JSONValue JSONValue::object(Object members) {
    return JSONValue(Storage(std::in_place_type<Object>, std::move(members)));
}

std::optional<bool> JSONValue::boolValue() const {
    if (const bool* value = std::get_if<bool>(&storage_))
        return *value;
    return std::nullopt;
}

namespace {

// Succeeds only when the whole text is read. from_chars ignores the locale but refuses a leading
// "+", which the parser lets through, hence the removal. A value outside the range of double, such
// as "1e999", gives nothing instead of infinity.
std::optional<double> readDouble(std::string_view text) {
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<int64_t> JSONValue::intValue() const {
    const std::string* text = numberText();
    if (!text)
        return std::nullopt;
    return Text::decimalInteger(*text);
}

std::optional<double> JSONValue::doubleValue() const {
    const std::string* text = numberText();
    if (!text)
        return std::nullopt;
    return readDouble(*text);
}

// Number is an alternative of its own next to std::string, so the JSON string "5" has no number
// text, and intValue and doubleValue return nothing for it.
const std::string* JSONValue::numberText() const {
    const Number* number = std::get_if<Number>(&storage_);
    return number ? &number->text : nullptr;
}

const std::string* JSONValue::stringValue() const {
    return std::get_if<std::string>(&storage_);
}

const JSONValue::Array* JSONValue::arrayValue() const {
    return std::get_if<Array>(&storage_);
}

JSONValue::Array* JSONValue::arrayValue() {
    return std::get_if<Array>(&storage_);
}

const JSONValue::Object* JSONValue::objectValue() const {
    return std::get_if<Object>(&storage_);
}

JSONValue::Object* JSONValue::objectValue() {
    return std::get_if<Object>(&storage_);
}

const JSONValue* JSONValue::member(std::string_view key) const {
    // The non-const overload merely searches and changes nothing, so sharing it through the cast
    // does not modify a const value.
    return const_cast<JSONValue*>(this)->member(key);
}

// Returns nullptr both for a missing key and for a value that is not an object. The pointer leads
// into the member list, so adding members to that list may invalidate it.
JSONValue* JSONValue::member(std::string_view key) {
    Object* members = objectValue();
    if (!members)
        return nullptr;
    // A linear scan in which the first of several equal keys wins, unlike JSONDecoding::Object,
    // which takes the last. Keys are compared by canonicallyEqual, as in operator==, not byte by
    // byte.
    for (Member& member : *members) {
        if (UTF8::canonicallyEqual(member.first, key))
            return &member.second;
    }
    return nullptr;
}

// ---- writing ----

std::string JSONValue::quote(std::string_view text) {
    std::string out;
    JSONWriter::writeString(out, text, {});
    return out;
}

std::string JSONValue::serialized(std::string_view indent, bool trailingNewline) const {
    std::string out;
    JSONWriter::write(out, *this, {.indent = std::string(indent)});
    if (trailingNewline)
        out += '\n';
    return out;
}

// ---- equality ----

bool JSONValue::operator==(const JSONValue& other) const {
    // No conversion between kinds: the number 1 and the string "1" differ.
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::null:
        return true;
    case Kind::boolean:
        return std::get<bool>(storage_) == std::get<bool>(other.storage_);
    case Kind::string:
        return UTF8::canonicallyEqual(std::get<std::string>(storage_), std::get<std::string>(other.storage_));
    case Kind::number: {
        const std::string& a = std::get<Number>(storage_).text;
        const std::string& b = std::get<Number>(other.storage_).text;
        // Equal text settles it without conversion and is the only way for numbers beyond the
        // range of double to be equal. Otherwise the values count, so "1", "1.0" and "1e0" are
        // equal.
        if (a == b)
            return true;
        std::optional<double> x = readDouble(a);
        std::optional<double> y = readDouble(b);
        return x && y && *x == *y;
    }
    case Kind::array:
        return std::get<Array>(storage_) == std::get<Array>(other.storage_);
    case Kind::object: {
        const Object& a = std::get<Object>(storage_);
        const Object& b = std::get<Object>(other.storage_);
        if (a.size() != b.size())
            return false;
        // Members are compared position by position, so {"a":1,"b":2} and {"b":2,"a":1} are not
        // equal.
        for (size_t i = 0; i < a.size(); ++i) {
            if (!UTF8::canonicallyEqual(a[i].first, b[i].first) || !(a[i].second == b[i].second))
                return false;
        }
        return true;
    }
    }
    return false;
}

// ---- JSON Pointer and merge ----

std::vector<std::string> JSONValue::pointerTokens(std::string_view pointer) {
    std::vector<std::string> tokens;
    if (pointer.empty())
        return tokens;
    if (pointer[0] != '/')
        throw JSONPointerError(JSONPointerError::Kind::invalidPointer, std::string(pointer));
    size_t start = 1;
    while (true) {
        size_t slash = pointer.find('/', start);
        std::string_view raw =
            pointer.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        std::string token;
        token.reserve(raw.size());
        // One left-to-right pass: so "~01" stays "~1".
        for (size_t i = 0; i < raw.size(); ++i) {
            // The zero byte stands in behind the last character, so a "~" at the end, like one
            // before anything but 0 or 1, is kept literally.
            char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
            if (raw[i] == '~' && (next == '1' || next == '0')) {
                token += next == '1' ? '/' : '~';
                ++i;
            } else {
                token += raw[i];
            }
        }
        tokens.push_back(std::move(token));
        // Tested after the push, so that a pointer ending in "/" still delivers its empty last
        // token.
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return tokens;
}

namespace {

// An array index token: an optional sign and decimal digits, within the array.
std::optional<size_t> arrayIndex(const std::string& token, size_t count) {
    std::optional<int64_t> index = Text::decimalInteger(token);
    // An index equal to count is refused as well: with three elements "2" is the last valid token,
    // so a pointer can replace an element but not append one. The negative test comes first
    // because the cast would turn -1 into a huge number.
    if (!index || *index < 0 || static_cast<uint64_t>(*index) >= count)
        return std::nullopt;
    return static_cast<size_t>(*index);
}

// Whether value nests containers more than limit deep; looks no deeper than that.
bool nestsDeeperThan(const JSONValue& value, size_t limit) {
    if (value.kind() != JSONValue::Kind::array && value.kind() != JSONValue::Kind::object)
        return false;
    if (limit == 0)
        return true;
    if (const JSONValue::Array* elements = value.arrayValue())
        return std::any_of(elements->begin(), elements->end(),
                           [&](const JSONValue& element) { return nestsDeeperThan(element, limit - 1); });
    const JSONValue::Object& members = *value.objectValue();
    return std::any_of(members.begin(), members.end(),
                       [&](const JSONValue::Member& member) { return nestsDeeperThan(member.second, limit - 1); });
}

}  // namespace

// Returns nullptr when the path leads nowhere, including when it goes on below a scalar, but
// throws for a malformed pointer. A member holding null is found and returned as a pointer to that
// null. The result points into this document and lasts only as long as that part stays unchanged.
const JSONValue* JSONValue::valueAt(std::string_view pointer) const {
    const JSONValue* current = this;
    for (const std::string& token : pointerTokens(pointer)) {
        if (const Array* elements = current->arrayValue()) {
            std::optional<size_t> index = arrayIndex(token, elements->size());
            if (!index)
                return nullptr;
            current = &(*elements)[*index];
        } else if (current->objectValue()) {
            current = current->member(token);
            if (!current)
                return nullptr;
        } else {
            return nullptr;
        }
    }
    return current;
}

// Replaces the value at pointer, or adds it when an object lacks the key and createMissing is set;
// without the flag even a missing last key is an error. Path errors are thrown before anything in
// the document is touched. An empty pointer replaces this value itself.
void JSONValue::set(JSONValue value, std::string_view pointer, bool createMissing) {
    // Each token puts the value one container deeper, so maxDepth minus the token count is what
    // the value may nest itself. The count is compared first, because the unsigned subtraction
    // would otherwise wrap.
    std::vector<std::string> tokens = pointerTokens(pointer);
    // Deeper than any document that parses, the value's own levels counted: refused, so no write builds one.
    if (tokens.size() > static_cast<size_t>(maxDepth) ||
        nestsDeeperThan(value, static_cast<size_t>(maxDepth) - tokens.size()))
        throw JSONPointerError(JSONPointerError::Kind::invalidPointer, std::string(pointer));
    JSONValue* current = this;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (Array* elements = current->arrayValue()) {
            std::optional<size_t> index = arrayIndex(token, elements->size());
            // createMissing does not help here: arrays are never extended, and an index outside
            // the array counts as a missing parent.
            if (!index)
                throw JSONPointerError(JSONPointerError::Kind::missingParent, std::string(pointer));
            current = &(*elements)[*index];
        } else if (Object* members = current->objectValue()) {
            JSONValue* found = current->member(token);
            if (found) {
                current = found;
                continue;
            }
            if (!createMissing)
                throw JSONPointerError(JSONPointerError::Kind::missingParent, std::string(pointer));
            // Nothing below can fail any more: build the missing levels as objects.
            for (size_t j = tokens.size() - 1; j > i; --j) {
                // Wraps from the innermost token outwards. Setting v at "/a/b/c" in {} makes
                // {"c":v}, then {"b":{"c":v}}, which is added under "a". Numeric tokens become
                // keys too: "/a/0" creates {"a":{"0":v}}, not an array.
                Object level;
                level.emplace_back(tokens[j], std::move(value));
                value = JSONValue::object(std::move(level));
            }
            members->emplace_back(token, std::move(value));
            return;
        } else {
            // Tokens remain but the current value is a scalar or null. It is not overwritten, even
            // with createMissing.
            throw JSONPointerError(JSONPointerError::Kind::notAContainer, std::string(pointer));
        }
    }
    *current = std::move(value);
}

namespace {

// Two objects are merged member by member, and in any other pairing the incoming value replaces
// the target, arrays and null included. {"a":{"x":1},"b":[1]} merged with {"a":{"y":2},"b":[2]}
// becomes {"a":{"x":1,"y":2},"b":[2]}.
void mergeInto(JSONValue& target, JSONValue&& other) {
    JSONValue::Object* members = target.objectValue();
    JSONValue::Object* incoming = other.objectValue();
    if (!members || !incoming) {
        target = std::move(other);
        return;
    }
    for (JSONValue::Member& member : *incoming) {
        // Existing members keep their place and key, and new ones go to the end. The lookup also
        // sees members added earlier in this loop, so a key repeated in the incoming object is
        // merged into its first entry.
        if (JSONValue* existing = target.member(member.first))
            mergeInto(*existing, std::move(member.second));
        else
            members->push_back(std::move(member));
    }
}

}  // namespace

void JSONValue::merge(const JSONValue& other) {
    // A copy first: other may be a part of this document.
    mergeInto(*this, JSONValue(other));
}

}  // namespace klt
