#pragma once

#include <filesystem>
#include <string_view>

namespace klt::AtomicFile {

// Writes the bytes to a temporary file beside the target, syncs it and renames
// it over the target, so readers see either the old or the whole new file.
// Missing parent folders are created.
void write(const std::filesystem::path& target, std::string_view bytes);

}  // namespace klt::AtomicFile
