#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace klt {

// UTF-8 checks and repair for text that arrives as raw bytes.
namespace UTF8 {

bool isValid(std::string_view bytes);

// The bytes with every maximal invalid sequence replaced by U+FFFD, the way
// the reference decoder reads text from bytes.
std::string repaired(std::string_view bytes);

// Equal as Unicode text: the same bytes, or the same canonical (NFC) form, so
// "é" written precomposed equals "e" with a combining accent.
bool canonicallyEqual(std::string_view lhs, std::string_view rhs);
// The NFC form (ASCII text as is): canonically equal texts have equal forms.
std::string canonical(std::string_view text);

// Appends a Unicode scalar value (not a surrogate, at most 10FFFF).
void append(std::string& out, uint32_t scalar);

// Text without the white space at its start and end: space, tab and the
// other Unicode space separators (line breaks are kept).
std::string_view trimmingWhitespace(std::string_view text);

}  // namespace UTF8

}  // namespace klt
