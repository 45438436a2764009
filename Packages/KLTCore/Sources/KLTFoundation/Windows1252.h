#pragma once

#include "Platform/Error.h"

#include <string>
#include <string_view>

// The Windows code page 1252 (Western European), in which Wine's regedit
// reads REGEDIT4 files.
namespace klt::Windows1252 {

// A text that the code page cannot hold. what():
// "Das Zeichen „→“ (U+2192) in „<text>“ gibt es in Windows-1252 nicht",
// or "„<text>“ ist kein gültiges UTF-8".
class UnencodableError : public Error {
public:
    using Error::Error;
};

// The UTF-8 text in Windows-1252 bytes; throws UnencodableError. The five
// codes the page leaves unassigned (81, 8D, 8F, 90, 9D) stand for nothing.
std::string encode(std::string_view utf8);

// The Windows-1252 bytes as UTF-8 text; an unassigned code becomes U+FFFD.
std::string decode(std::string_view bytes);

}  // namespace klt::Windows1252
