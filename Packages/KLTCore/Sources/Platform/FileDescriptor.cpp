/*
 * Holds one descriptor per object and passes it on by moving, with -1 marking an object that owns
 * nothing. Calls that can fail throw what the caller's function makes of errno, while the
 * destructor and the move assignment close without reporting.
 */
#include "Platform/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace klt {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test, assigning an object to itself would close its descriptor and then keep
    // the dead number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileDescriptor FileDescriptor::createNew(const std::filesystem::path& file, std::filesystem::perms permissions,
                                         const Failure& failure) {
    FileDescriptor created(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(permissions)));
    if (!created.isOpen())
        throw failure(errno);
    return created;
}

void FileDescriptor::sync(const Failure& failure) const {
    if (::fsync(fd_) != 0)
        throw failure(errno);
}

void FileDescriptor::close(const Failure& failure) {
    // The descriptor is gone even when close fails: never close it twice.
    if (fd_ >= 0 && ::close(release()) != 0)
        throw failure(errno);
}

}  // namespace klt
