#pragma once

#include <filesystem>

// Windows programs in a prefix name their files in any letter case; these are
// found as a case-insensitive file system would find them.
namespace klt::CaseInsensitivePath {

// `base` / `relative` with every component of `relative` matched to an
// existing entry ignoring case (an exact match first). From the first
// component without a match on, the rest is appended as given.
std::filesystem::path resolve(const std::filesystem::path& base, const std::filesystem::path& relative);

}  // namespace klt::CaseInsensitivePath
