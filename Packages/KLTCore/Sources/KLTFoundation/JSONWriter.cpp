/*
 * Turns a JSONValue tree into text by one depth-first walk that appends to a string owned by the
 * caller. write starts a Writer at level 0; value picks the form by kind, and array and object
 * call it again one level deeper. Keys and string values both go through writeString, which can
 * also be called alone. Text already in the output stays in front.
 */
#include "KLTFoundation/JSONWriter.h"

#include "KLTFoundation/JSONValue.h"

#include <algorithm>
#include <vector>

namespace klt::JSONWriter {

namespace {

// Holds the output and the style by reference, so it must not outlive either; write uses it as a
// temporary.
class Writer {
public:
    // Without an indent the colon is bare and empty containers stay closed up, even in the
    // encoder's form. An indent set to an empty string still counts as set: lines break, with
    // nothing in front of them.
    Writer(std::string& out, const JSONStyle& style)
        : out_(out),
          style_(style),
          colon_(!style.indent       ? ":"
                 : style.encoderForm ? " : "
                                     : ": "),
          spreadEmpty_(style.indent && style.encoderForm) {}

    // The dereferences below hold because each accessor is called only for the kind just switched
    // on.
    void value(const JSONValue& json, int level) {
        switch (json.kind()) {
        case JSONValue::Kind::null:
            out_ += "null";
            return;
        case JSONValue::Kind::boolean:
            out_ += *json.boolValue() ? "true" : "false";
            return;
        case JSONValue::Kind::number:
            out_ += *json.numberText();
            return;
        case JSONValue::Kind::string:
            writeString(out_, *json.stringValue(), style_);
            return;
        case JSONValue::Kind::array:
            array(*json.arrayValue(), level);
            return;
        case JSONValue::Kind::object:
            object(*json.objectValue(), level);
            return;
        }
    }

private:
    // The indent of every level is cut from one string grown on demand.
    void newline(int level) {
        if (!style_.indent)
            return;
        out_ += '\n';
        // With a two-space indent, level 3 needs 6 bytes. The shared string never shrinks, so a
        // later level 1 takes its first 2. An empty indent needs 0 bytes, so the loop ends at
        // once.
        size_t length = static_cast<size_t>(level) * style_.indent->size();
        while (indents_.size() < length)
            indents_ += *style_.indent;
        out_.append(indents_, 0, length);
    }

    // True means the container is already closed and the caller must stop; false means only the
    // opening bracket was written.
    bool openEmpty(char open, char close, bool empty, int level) {
        out_ += open;
        if (!empty)
            return false;
        if (spreadEmpty_) {
            // This bare line feed plus the one from newline makes the blank line in between; the
            // closing bracket is indented to its own level.
            out_ += '\n';
            newline(level);
        }
        out_ += close;
        return true;
    }

    void array(const JSONValue::Array& elements, int level) {
        if (openEmpty('[', ']', elements.empty(), level))
            return;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (i > 0)
                out_ += ',';
            newline(level + 1);
            value(elements[i], level + 1);
        }
        newline(level);
        out_ += ']';
    }

    void object(const JSONValue::Object& members, int level) {
        if (openEmpty('{', '}', members.empty(), level))
            return;
        std::vector<const JSONValue::Member*> order;
        order.reserve(members.size());
        for (const JSONValue::Member& member : members)
            order.push_back(&member);
        // Sorting pointers leaves the document's own order alone and copies no members. The sort
        // is stable, so duplicate keys stay in document order.
        if (style_.sortedKeys)
            std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0)
                out_ += ',';
            newline(level + 1);
            writeString(out_, order[i]->first, style_);
            out_ += colon_;
            value(order[i]->second, level + 1);
        }
        newline(level);
        out_ += '}';
    }

    std::string& out_;
    const JSONStyle& style_;
    std::string_view colon_;
    bool spreadEmpty_;
    std::string indents_;
};

}  // namespace

void write(std::string& out, const JSONValue& json, const JSONStyle& style) {
    Writer(out, style).value(json, 0);
}

void writeString(std::string& out, std::string_view text, const JSONStyle& style) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Start of the run not yet copied. For a"b the quote at index 1 flushes a, sets the mark to 2
    // and writes the escape; b follows with the final append.
    size_t mark = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that the bytes of non-ASCII characters do not compare as less than 0x20.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !style.escapedSlashes)) [[likely]]
            continue;
        out.append(text.data() + mark, i - mark);
        mark = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '/':
            out += "\\/";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        }
        if (style.encoderForm && (c == '\b' || c == '\f')) {
            out += c == '\b' ? "\\b" : "\\f";
            continue;
        }
        // Only control characters below 0x20 get here, so two hex digits are enough: 0x1f ends in
        // "1f".
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    out.append(text.data() + mark, text.size() - mark);
    out += '"';
}

}  // namespace klt::JSONWriter
