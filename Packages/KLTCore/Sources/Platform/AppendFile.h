#pragma once

#include "Platform/FileDescriptor.h"

#include <filesystem>
#include <string_view>

namespace klt {

// A file opened for appending: every write lands at the end, even when other
// processes (a child's output, another writer of the same log) append too.
// The file and its folders are created when missing; earlier content stays.
class AppendFile {
public:
    explicit AppendFile(const std::filesystem::path& path);

    void write(std::string_view bytes);
    int descriptor() const { return file_.get(); }

private:
    std::filesystem::path path_;
    FileDescriptor file_;
};

}  // namespace klt
