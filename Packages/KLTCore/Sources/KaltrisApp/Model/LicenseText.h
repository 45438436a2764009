#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace klt {

// The plain text of a licence file as the consent sheet shows it.
namespace LicenseText {

// RTF and HTML reduced to their text, anything else read as UTF-8; nothing
// when the file cannot be read or holds no text.
std::optional<std::string> read(const std::filesystem::path& file);

}  // namespace LicenseText

}  // namespace klt
