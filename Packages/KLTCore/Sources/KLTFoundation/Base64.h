#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
namespace klt::Base64 {

std::string encode(std::string_view bytes);

// Strict: the length must be a multiple of four, every character must come
// from the alphabet, and "=" may only pad the last group (one or two). Any
// line break or blank makes the text invalid. Nothing when it is invalid.
std::optional<std::string> decode(std::string_view text);

}  // namespace klt::Base64
