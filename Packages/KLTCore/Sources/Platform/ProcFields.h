#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace klt::ProcFields {

// The number that follows `key` at the start of a line of a /proc table, past
// spaces and tabs ("VmSwap:\t  1234 kB", "pswpin 56"); nothing when the key
// is missing or no digits follow it.
std::optional<std::uint64_t> number(std::string_view text, std::string_view key);

}  // namespace klt::ProcFields
