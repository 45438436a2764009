#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klt {

class JSONValue;

// How a document is written. Documents we edit keep the layout people read
// (JSONValue::serialized); records follow the reference encoder's form
// (JSONCoding::write). Both go through the one writer below.
struct JSONStyle {
    // Each member or element on its own line, indented by this per level;
    // nothing writes everything on one line.
    std::optional<std::string> indent;
    bool sortedKeys = false;  // members sorted by the UTF-8 bytes of their keys
    bool escapedSlashes = false;  // "/" written as "\/"
    // The encoder's form: " : " between key and value when indented, \b and
    // \f escaped short, empty containers spread over two lines ("[\n\n]").
    bool encoderForm = false;
};

namespace JSONWriter {

// Strings escape quote, backslash, \t \n \r short and other control
// characters as \u00xx; non-ASCII is written as is. No final line feed.
void write(std::string& out, const JSONValue& json, const JSONStyle& style);

void writeString(std::string& out, std::string_view text, const JSONStyle& style);

}  // namespace JSONWriter

}  // namespace klt
