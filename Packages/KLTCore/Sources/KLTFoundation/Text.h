#pragma once

#include <string>
#include <string_view>

// Unicode-aware text helpers for names that compare without regard to case.
namespace klt::Text {

// Lower case by the Unicode rules, independent of the process locale.
std::string lowercased(std::string_view text);

// Upper case by the Unicode rules, independent of the process locale.
std::string uppercased(std::string_view text);

// Equal after Unicode case folding.
bool equalsIgnoringCase(std::string_view lhs, std::string_view rhs);

}  // namespace klt::Text
