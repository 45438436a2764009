#pragma once

#include "Platform/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace klt {

// An exclusive advisory lock (flock) on a file, held while the object lives.
// The kernel lets go of it when the holder ends, however it ends, so a killed
// holder leaves nothing stale; started programs do not inherit it. Two opens
// of the file exclude each other, in one process as in two.
class FileLock {
public:
    // Opens the file (creating it and its folder) and takes the lock without
    // waiting; nothing when someone else holds it.
    static std::optional<FileLock> tryLock(const std::filesystem::path& file);

    // Replaces the file's content, for whoever finds the lock taken. The file
    // stays in place: one removed while held would let a second holder in.
    void describe(std::string_view text);

private:
    FileLock(std::filesystem::path path, FileDescriptor file) : path_(std::move(path)), file_(std::move(file)) {}

    std::filesystem::path path_;
    FileDescriptor file_;
};

}  // namespace klt
