#pragma once

#include <filesystem>

// Puts a finished folder in place of another in one step, so that readers see
// the old folder or the new one, never a mix or nothing.
namespace klt::FolderSwap {

// Moves `built` to `target`. An existing target is exchanged with it
// atomically and then removed (a failure of that removal is ignored).
void install(const std::filesystem::path& built, const std::filesystem::path& target);

}  // namespace klt::FolderSwap
