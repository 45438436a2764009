/*
 * Takes a flock on a file through a descriptor that the returned object keeps; destroying the
 * object closes it and so frees the lock. The file's content is only information and plays no part
 * in the locking.
 */
#include "Platform/FileLock.h"

#include "Platform/Error.h"
#include "Platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace klt {

std::optional<FileLock> FileLock::tryLock(const std::filesystem::path& file) {
    // A bare file name has an empty parent path, and there is no folder to create.
    if (!file.parent_path().empty())
        Files::createDirectories(file.parent_path());
    FileDescriptor opened(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!opened.isOpen())
        throw systemError("Datei " + file.string() + " kann nicht geöffnet werden", errno);
    int result;
    do
        result = ::flock(opened.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        throw systemError("Datei " + file.string() + " kann nicht gesperrt werden", errno);
    }
    return FileLock(file, std::move(opened));
}

void FileLock::describe(std::string_view text) {
    auto failure = [&](int error) { return systemError("Schreiben in " + path_.string() + " fehlgeschlagen", error); };
    // Truncating does not move the write position; without the seek, a second text would start
    // behind a gap of zero bytes.
    if (::ftruncate(file_.get(), 0) != 0 || ::lseek(file_.get(), 0, SEEK_SET) != 0)
        throw failure(errno);
    Files::writeAll(file_.get(), text, failure);
}

}  // namespace klt
