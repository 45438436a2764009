#pragma once

#include <filesystem>

namespace klt::AtomicMove {

// Puts `from` (a file or folder) at `to` in one step: readers see the old
// item or the new one, never a mix or nothing. An old item at `to` is swapped
// out to `from`'s place and removed there. Both must lie on one file system.
void replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace klt::AtomicMove
