#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

// Copies that keep what a clone keeps: each regular file is cloned
// copy-on-write where the file system can (FICLONE), else its bytes are copied
// (copy_file_range); mode, access and modification times and, where the target
// supports them, extended attributes come along; symbolic links stay links.
namespace klt::FileCopy {

// Called on a copying thread, one call at a time, with the number of bytes
// just written; a cloned file counts whole at once.
using Progress = std::function<void(std::uintmax_t bytes)>;

// Copies the regular file `from` (a link to one counts as the file) to `to`,
// which must not exist yet. On failure the partial target is removed.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to, const Progress& progress = {});

// Copies a file, a symbolic link (as a link) or a folder with everything in it
// to `to`, whose folder must exist and which must not exist itself, nor lie
// inside `from`. The files are copied on a few threads at once. On failure
// nothing of `to` is left.
void copyTree(const std::filesystem::path& from, const std::filesystem::path& to, const Progress& progress = {});

}  // namespace klt::FileCopy
