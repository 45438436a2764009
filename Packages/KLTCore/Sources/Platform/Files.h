#pragma once

#include "Platform/Error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// File operations whose failures carry German messages naming the path.
namespace klt::Files {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readText(const std::filesystem::path& file);

// Creates the folder with its intermediate folders.
void createDirectories(const std::filesystem::path& folder);

void createSymlink(const std::filesystem::path& target, const std::filesystem::path& link);

// Removes a file, link or empty folder; a missing one is no error.
void remove(const std::filesystem::path& path);

// Removes a file or a whole folder tree; a missing one is no error.
void removeAll(const std::filesystem::path& path);

// The target text of a symbolic link; nothing for anything else.
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path);

// Anything at the path, a dangling link included.
bool existsOrIsLink(const std::filesystem::path& path);

// Writes all bytes to the descriptor, through interrupted and short writes;
// a failed write throws what failure makes of its errno value.
void writeAll(int fd, std::string_view bytes, const std::function<SystemError(int error)>& failure);

}  // namespace klt::Files
