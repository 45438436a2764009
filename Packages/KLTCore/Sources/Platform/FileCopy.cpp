/*
 * Copies single files and whole trees, taking content, permission bits, times and extended
 * attributes along. For a tree, walk creates the folders and links and notes the regular files and
 * the folders in Pending; copyFiles then spreads the files over threads that run copyFile, and
 * copyEntry finishes the folders once they are full. A file's content is cloned if possible, else
 * copied by copy_file_range, else by plain reads and writes. The threads share an index counter, a
 * failure flag and a mutex. Both public functions look for an existing target before their cleanup
 * can apply, so that one is left alone.
 */
#include "Platform/FileCopy.h"

#include "Platform/Error.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/PathResolution.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace klt::FileCopy {

namespace {

namespace fs = std::filesystem;

constexpr size_t chunkSize = 8 << 20;
// Counts the calling thread, so copyFiles starts at most three helpers.
constexpr size_t copyThreads = 4;

SystemError copyError(const fs::path& from, const fs::path& to, int error) {
    return systemError("Kopieren von " + from.string() + " nach " + to.string() + " fehlgeschlagen", error);
}

// Skips an empty function, which would throw std::bad_function_call when called, and zero bytes,
// so cloning an empty file reports nothing.
void report(const Progress& progress, std::uintmax_t bytes) {
    if (progress && bytes > 0)
        progress(bytes);
}

// A failure of whatever cause just yields false: copyFile then copies the bytes, and a real fault
// such as a full disk shows up there.
bool clone(int in, int out) {
    return ::ioctl(out, FICLONE, in) == 0;
}

// Plain reads and writes, for file systems between which the kernel cannot copy.
void copyByReading(int in, int out, const fs::path& from, const fs::path& to, const Progress& progress) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw copyError(from, to, errno);
        if (got == 0)
            return;
        Files::writeAll(out, std::string_view(buffer.data(), static_cast<size_t>(got)),
                        [&](int error) { return copyError(from, to, error); });
        report(progress, static_cast<std::uintmax_t>(got));
    }
}

void copyBytes(int in, int out, const fs::path& from, const fs::path& to, const Progress& progress) {
    bool copiedAny = false;
    for (;;) {
        // Null offsets make the kernel use and advance the descriptors' own positions, so each
        // round continues where the last one ended. The chunk size bounds how much is copied
        // between two progress reports: 20 MiB takes at least three rounds, for example 8, 8 and 4
        // MiB.
        ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, chunkSize, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        // These errors mean that this call does not work for this pair of files. Falling back is
        // right only while nothing has been copied; later the same errno values are reported as
        // failures.
        if (copied < 0 && !copiedAny && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return copyByReading(in, out, from, to, progress);
        if (copied < 0)
            throw copyError(from, to, errno);
        if (copied == 0)
            return;
        copiedAny = true;
        report(progress, static_cast<std::uintmax_t>(copied));
    }
}

// Extended attributes are kept where the target can hold them; a file system
// without them (or one that refuses a system namespace) does not fail the copy.
void copyAttributes(const fs::path& from, const fs::path& to) {
    // With size 0 the call only tells how much room the names need. No names and no support for
    // attributes both end the work here.
    ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::string names(static_cast<size_t>(size), '\0');
    size = ::llistxattr(from.c_str(), names.data(), names.size());
    if (size <= 0)
        return;
    names.resize(static_cast<size_t>(size));
    // The names stand one after another, each ended by a zero byte: "user.a" and "user.b" fill 14
    // bytes, and start goes from 0 to 7 to 14, which ends the loop.
    for (size_t start = 0; start < names.size();) {
        const char* name = names.c_str() + start;
        start += std::char_traits<char>::length(name) + 1;
        ssize_t length = ::lgetxattr(from.c_str(), name, nullptr, 0);
        if (length < 0)
            continue;
        std::string value(static_cast<size_t>(length), '\0');
        // An attribute that vanished or outgrew the buffer since its length was asked gives a
        // negative length and is skipped.
        length = ::lgetxattr(from.c_str(), name, value.data(), value.size());
        if (length >= 0)
            ::lsetxattr(to.c_str(), name, value.data(), static_cast<size_t>(length), 0);
    }
}

void copyTimes(const struct stat& info, const fs::path& to) {
    const timespec times[2] = {info.st_atim, info.st_mtim};
    // Without AT_SYMLINK_NOFOLLOW, copyLink would change the times of whatever the link points at,
    // or fail on a dangling link.
    if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw systemError("Zeitstempel von " + to.string() + " können nicht gesetzt werden", errno);
}

void copyLink(const fs::path& from, const fs::path& to, const struct stat& info) {
    // The size of a link is the length of its target text; where the file system gives 0, as /proc
    // does, 256 bytes are set aside. readlink adds no terminating zero, so the length it returns
    // cuts the string to the real text.
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
    if (length < 0)
        throw copyError(from, to, errno);
    target.resize(static_cast<size_t>(length));
    if (::symlink(target.c_str(), to.c_str()) != 0)
        throw copyError(from, to, errno);
    copyTimes(info, to);
}

// What the walk of a tree copy leaves to do: the regular files, and the
// folders whose attributes, mode and times are set once they are filled,
// inner folders first.
struct Pending {
    std::vector<std::pair<fs::path, fs::path>> files;
    std::vector<std::tuple<fs::path, fs::path, struct stat>> folders;
};

// Recurses depth first. Links are made at once, regular files only noted, and a folder is added to
// Pending after its entries, which is what puts inner folders before outer ones.
void walk(const fs::path& from, const fs::path& to, Pending& pending) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0)
        throw copyError(from, to, errno);
    if (S_ISREG(info.st_mode)) {
        pending.files.emplace_back(from, to);
        return;
    }
    if (S_ISLNK(info.st_mode))
        return copyLink(from, to, info);
    if (!S_ISDIR(info.st_mode))
        throw Error("Kopieren von " + from.string() + " nicht möglich: weder Datei, Ordner noch symbolischer Link");
    // The owner gets full access for now, whatever the source's mode, because entries must still
    // be created inside; copyEntry sets the real mode later.
    if (::mkdir(to.c_str(), 0700) != 0)
        throw copyError(from, to, errno);
    std::error_code error;
    for (fs::directory_iterator entries(from, error), end; !error && entries != end; entries.increment(error))
        walk(entries->path(), to / entries->path().filename(), pending);
    // A failed open or increment also ends the loop, so the error has to be checked here, or a
    // folder read halfway would pass as complete.
    if (error)
        throw copyError(from, to, error.value());
    pending.folders.emplace_back(from, to, info);
}

// A few threads, since one copy rarely keeps the drive and the kernel busy;
// the first failure stops the others.
void copyFiles(const std::vector<std::pair<fs::path, fs::path>>& files, const Progress& progress) {
    std::mutex mutex;
    // Stays empty when the caller gave no progress function, so that report skips it; a wrapper
    // around an empty function would be called and throw.
    Progress reported;
    if (progress)
        reported = [&](std::uintmax_t bytes) {
            std::lock_guard lock(mutex);
            progress(bytes);
        };
    std::atomic<size_t> next = 0;
    std::atomic<bool> failed = false;
    std::exception_ptr failure;
    auto work = [&] {
        // Taking an index and advancing the counter is one atomic step, so no two threads get the
        // same file. The flag is tested between files: a copy already running on another thread
        // goes on to its end.
        for (size_t index = next++; !failed && index < files.size(); index = next++) {
            try {
                copyFile(files[index].first, files[index].second, reported);
            } catch (...) {
                // An exception must not leave a helper thread, as that would end the program. Only
                // the first is kept, and the lock makes that choice between threads failing
                // together.
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    {
        // The jthreads join when this block ends, so failure can be read below without the lock
        // and the captured locals outlive their users. Ten files give three helpers beside the
        // caller, two files give one, and a single file none.
        std::vector<std::jthread> helpers;
        for (size_t helper = 1; helper < std::min(files.size(), copyThreads); ++helper)
            helpers.emplace_back(work);
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void copyEntry(const fs::path& from, const fs::path& to, const Progress& progress) {
    Pending pending;
    walk(from, to, pending);
    copyFiles(pending.files, progress);
    // Runs after all files are in place, since creating an entry changes its folder's modification
    // time. Inner folders go first because an outer one may lose the search permission needed to
    // reach them.
    for (const auto& [source, target, info] : pending.folders) {
        copyAttributes(source, target);
        // The mode last, so that a read-only source folder could still be filled.
        if (::chmod(target.c_str(), info.st_mode & 07777) != 0)
            throw copyError(source, target, errno);
        copyTimes(info, target);
    }
}

// A partial copy may hold finished read-only folders; open them up first.
void removePartial(const fs::path& path) {
    // Errors are ignored throughout, as copyTree rethrows the failure that led here. The status of
    // the path itself is taken, so a link to a folder is removed without touching that folder.
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error))) {
        ::chmod(path.c_str(), 0700);
        for (fs::directory_iterator entries(path, error), end; !error && entries != end; entries.increment(error))
            removePartial(entries->path());
    }
    fs::remove_all(path, error);
}

}  // namespace

void copyFile(const fs::path& from, const fs::path& to, const Progress& progress) {
    // Non-blocking, so that a FIFO in place of a file fails below instead of hanging here.
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        throw copyError(from, to, errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        throw copyError(from, to, errno);
    if (!S_ISREG(info.st_mode))
        throw Error("Kopieren von " + from.string() + " nicht möglich: keine gewöhnliche Datei");
    auto failure = [&](int error) { return copyError(from, to, error); };
    // Stands before the try block: when something is at the target already, this throws without
    // reaching the unlink, which would delete a file this call did not make.
    FileDescriptor out = FileDescriptor::createNew(to, fs::perms::owner_read | fs::perms::owner_write, failure);
    try {
        if (clone(in.get(), out.get()))
            report(progress, static_cast<std::uintmax_t>(info.st_size));
        else
            copyBytes(in.get(), out.get(), from, to, progress);
        // The order matters: attributes go on while the owner may still write the target, the mode
        // follows the writes, which can clear set-user-ID bits, and the times come last because
        // writing changes them.
        copyAttributes(from, to);
        if (::fchmod(out.get(), info.st_mode & 07777) != 0)
            throw copyError(from, to, errno);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(out.get(), times) != 0)
            throw copyError(from, to, errno);
        // Inside the try block, so that a write error reported only on closing also removes the
        // target.
        out.close(failure);
    } catch (...) {
        ::unlink(to.c_str());
        throw;
    }
}

void copyTree(const fs::path& from, const fs::path& to, const Progress& progress) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0)
        throw copyError(from, to, errno);
    if (::lstat(to.c_str(), &info) == 0)
        throw copyError(from, to, EEXIST);
    // Otherwise walk could come upon the folders it is just creating and descend into its own
    // output.
    if (PathResolution::isWithin(PathResolution::location(to), PathResolution::location(from)))
        throw Error("Kopieren von " + from.string() + " nach " + to.string() +
                    " nicht möglich: das Ziel liegt in der Quelle");
    try {
        copyEntry(from, to, progress);
    } catch (...) {
        removePartial(to);
        throw;
    }
}

}  // namespace klt::FileCopy
