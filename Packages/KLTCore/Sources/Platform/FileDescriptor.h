#pragma once

#include "Platform/Error.h"

#include <filesystem>
#include <functional>
#include <utility>

namespace klt {

// An open file descriptor that is closed when its owner goes.
class FileDescriptor {
public:
    // What a failed call throws, made from its errno value.
    using Failure = std::function<SystemError(int error)>;

    FileDescriptor() = default;
    // Takes ownership of `fd`; -1 owns nothing.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    // A new file opened for writing; fails when anything, a link included, is
    // at the path already.
    static FileDescriptor createNew(const std::filesystem::path& file, std::filesystem::perms permissions,
                                    const Failure& failure);

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

    // Puts the file's bytes on its drive (fsync).
    void sync(const Failure& failure) const;

    // Closes now, so that a failing close (a full disk, a network file
    // system) is reported instead of lost in the destructor.
    void close(const Failure& failure);

private:
    int fd_ = -1;
};

}  // namespace klt
