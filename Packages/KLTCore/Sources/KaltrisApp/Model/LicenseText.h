#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace klt {

// The plain text of a licence file as the consent sheet shows it.
namespace LicenseText {

// RTF and HTML reduced to their text, anything else read as UTF-8; nothing
// when the file cannot be read, is no valid UTF-8 or holds no text.
std::optional<std::string> read(const std::filesystem::path& file);

// The text of an RTF document: paragraphs as line breaks, "\'hh" in
// Windows-1252, "\uN" as Unicode; font tables, pictures and other
// destinations left out.
std::string fromRTF(std::string_view rtf);

// The text of an HTML document: tags and scripts left out, entities decoded,
// runs of white space as one space, line breaks at block ends and <br>.
std::string fromHTML(std::string_view html);

}  // namespace LicenseText

}  // namespace klt
