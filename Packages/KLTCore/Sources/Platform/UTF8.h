#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace klt::UTF8 {

// The bytes as valid UTF-8: every invalid sequence becomes U+FFFD.
std::string repaired(std::string_view bytes);

// The last `count` code points of valid UTF-8 text (all of it when shorter).
std::string_view suffix(std::string_view text, std::size_t count);

}  // namespace klt::UTF8
