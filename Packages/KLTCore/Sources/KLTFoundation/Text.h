#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers: Unicode-aware case handling for names, integers and splitting.
namespace klt::Text {

// Lower case by the Unicode rules, independent of the process locale.
std::string lowercased(std::string_view text);

// Upper case by the Unicode rules, independent of the process locale.
std::string uppercased(std::string_view text);

// Equal after Unicode case folding.
bool equalsIgnoringCase(std::string_view lhs, std::string_view rhs);

// An optional single "+" or "-", then one or more ASCII digits, within the
// 64-bit range; nothing for any other text.
std::optional<int64_t> decimalInteger(std::string_view text);

// The value with `digits` decimals and a decimal point, rounded like printf's
// "%.<digits>f" in the C locale, whatever the process locale is ("8.0", "187.5").
std::string fixed(double value, int digits);

// The non-empty lines of a text, split at line feeds.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

// The non-empty pieces of a text, split at each separator.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator);

}  // namespace klt::Text
