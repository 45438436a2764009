#pragma once

#include "Platform/Error.h"

#include <optional>
#include <string>
#include <string_view>

namespace klt {

// A line editor for YAML settings files: sets or reads one value at a dotted
// key path ("graphics.vsync") in block mappings written one key per line,
// leaving every other line, comment and blank line as it was. It does not
// parse YAML: the value is written as given, so one that needs quoting must
// arrive quoted. Lines end in LF or CRLF: a replaced line keeps its end, new
// lines take the file's.
namespace YAMLPatch {

class Error : public klt::Error {
public:
    using klt::Error::Error;
};

// The text with the path set to value: the key's line is replaced, or the
// missing keys are inserted after the last line of their parent's block
// (children indented as their siblings, else 2 more than the parent).
// Throws Error("Leerer YAML-Pfad") for a path without keys.
std::string set(std::string_view path, std::string_view value, std::string_view text);

// The value text after the key's colon, trimmed; nothing when not found.
std::optional<std::string> get(std::string_view path, std::string_view text);

}  // namespace YAMLPatch

}  // namespace klt
