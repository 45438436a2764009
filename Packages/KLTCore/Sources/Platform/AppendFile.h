#pragma once

#include <filesystem>
#include <string_view>

namespace klt {

// A file opened for appending: every write lands at the end, even when other
// processes (a child's output, another writer of the same log) append too.
// The file and its folders are created when missing; earlier content stays.
class AppendFile {
public:
    explicit AppendFile(const std::filesystem::path& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    void write(std::string_view bytes);
    int descriptor() const { return fd_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace klt
