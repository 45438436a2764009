#pragma once

#include <filesystem>

// Where a path really leads once symbolic links are followed, for the checks
// that keep writes inside a folder.
namespace klt::PathResolution {

// The path made absolute, with "." and ".." taken out and every symbolic link
// followed, the last component's too. Missing components (and the targets of
// links that lead nowhere) are kept as written. Throws for a loop of links.
std::filesystem::path resolved(const std::filesystem::path& path);

// Where the entry at `path` itself lies: its folder resolved, its own name
// kept, because replacing or removing a link acts on the link, not on what it
// points at.
std::filesystem::path location(const std::filesystem::path& path);

// The path with "." and ".." taken out and no trailing slash, links not
// followed: the form in which two spellings of one folder compare equal.
std::filesystem::path standardized(const std::filesystem::path& path);

// The standardized form of the path made absolute against the working folder.
std::filesystem::path absoluteStandardized(const std::filesystem::path& path);

// Whether `path` is `root` or lies below it; both should be resolved.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace klt::PathResolution
