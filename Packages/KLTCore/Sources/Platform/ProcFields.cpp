/*
 * Tries each occurrence of a key until one stands at the start of a line, then parses the digits
 * behind it.
 */
#include "Platform/ProcFields.h"

#include <charconv>

namespace klt::ProcFields {

std::optional<std::uint64_t> number(std::string_view text, std::string_view key) {
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        // Keeps "Swap:" from matching inside "VmSwap:".
        if (at != 0 && text[at - 1] != '\n')
            continue;
        std::size_t digits = text.find_first_not_of(" \t", at + key.size());
        if (digits == std::string_view::npos)
            return std::nullopt;
        std::uint64_t value = 0;
        // Parsing stops at the first non-digit, such as the space before "kB"; a value beyond 64
        // bits yields nothing.
        auto [end, error] = std::from_chars(text.data() + digits, text.data() + text.size(), value);
        if (error != std::errc{})
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace klt::ProcFields
