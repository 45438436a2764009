#pragma once

#include <string>
#include <string_view>

namespace klt {

// A line editor for INI settings files ("[Section]", then "Key=Value").
namespace INIPatch {

// The text with key set to value in section: the section's first line whose
// key matches (ignoring case) becomes "key=value"; else that line is added
// after the section's last non-blank line, or a new section is appended.
// Section and key names match ignoring case; lines before the first header
// belong to no section. Every other line, the line-break style (CR LF or LF)
// and the final line break stay as they were. Cannot fail.
std::string set(std::string_view section, std::string_view key, std::string_view value, std::string_view text);

}  // namespace INIPatch

}  // namespace klt
