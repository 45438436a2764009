/*
 * Wraps file system calls so that a failure becomes either a SystemError with a German text or an
 * empty or false result, depending on the function. Reading runs through one loop, readOpen:
 * readEach feeds it any file it can open, while readDocumentInto first checks type and size. The
 * throwing and the quiet variants share these helpers, which hand errors back as values. No state
 * is kept between calls, and descriptors opened here close on return.
 */
#include "Platform/Files.h"

#include "Platform/Error.h"
#include "Platform/FileDescriptor.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace klt::Files {

namespace fs = std::filesystem;

namespace {

constexpr size_t chunkSize = 1 << 16;

SystemError readError(const fs::path& path, int error) {
    return systemError(path.string() + " kann nicht gelesen werden", error);
}

// Reads an open file to its end, or until consume returns false: 0, or the
// errno value of the read that failed.
int readOpen(int descriptor, const std::function<bool(std::string_view chunk)>& consume) {
    std::vector<char> buffer(chunkSize);
    for (;;) {
        ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        // End of file and a consumer that wants no more both count as success, so readDocumentInto
        // has to remember for itself why it stopped.
        if (got == 0 || !consume(std::string_view(buffer.data(), static_cast<size_t>(got))))
            return 0;
    }
}

// 0, or the errno value of the open or read that failed.
int readEach(const fs::path& file, const std::function<void(std::string_view chunk)>& consume) {
    FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.isOpen())
        return errno;
    // Always asks for more, since these consumers have no way to stop the reading early.
    return readOpen(in.get(), [&](std::string_view chunk) {
        consume(chunk);
        return true;
    });
}

// Rounds down to whole units: 16777216 bytes give "16 MiB", 65536 give "64 KiB".
std::string binarySize(std::size_t bytes) {
    return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

// Nothing, or why the document cannot be read.
std::optional<SystemError> readDocumentInto(const fs::path& file, std::size_t limit, std::string& bytes) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    FileDescriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // fstat runs only after a successful open, so errno belongs to whichever of the two failed.
    if (!in.isOpen() || ::fstat(in.get(), &info) != 0)
        return readError(file, errno);
    if (S_ISDIR(info.st_mode))
        return readError(file, EISDIR);
    const std::string context = file.string() + " kann nicht gelesen werden: ";
    if (!S_ISREG(info.st_mode))
        return SystemError(context + "keine reguläre Datei", EINVAL);
    const SystemError tooLarge(context + "größer als " + binarySize(limit), EFBIG);
    // Refuses by the recorded size before reading anything. The check in the loop below is still
    // needed, because a file can grow meanwhile.
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return tooLarge;
    bool fits = true;
    int error = readOpen(in.get(), [&](std::string_view chunk) {
        // Tested before appending, so bytes never exceeds the limit. With a limit of 100000, a
        // first chunk of 65536 fits; a second of that size would make 131072 and ends the reading.
        fits = bytes.size() + chunk.size() <= limit;
        if (fits)
            bytes += chunk;
        return fits;
    });
    if (error != 0)
        return readError(file, error);
    if (!fits)
        return tooLarge;
    return std::nullopt;
}

fs::file_type typeOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return fs::file_type::regular;
    case S_IFDIR:
        return fs::file_type::directory;
    case S_IFLNK:
        return fs::file_type::symlink;
    case S_IFBLK:
        return fs::file_type::block;
    case S_IFCHR:
        return fs::file_type::character;
    case S_IFIFO:
        return fs::file_type::fifo;
    case S_IFSOCK:
        return fs::file_type::socket;
    default:
        return fs::file_type::unknown;
    }
}

// 0, or the errno value of the failed lstat.
int statusOf(const fs::path& path, Status& status) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno;
    status.type = typeOf(info.st_mode);
    status.size = info.st_size;
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes.
    status.allocatedBytes = std::int64_t{info.st_blocks} * 512;
    status.modified = std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return 0;
}

}  // namespace

std::string read(const fs::path& file) {
    std::string bytes;
    readChunks(file, [&](std::string_view chunk) { bytes += chunk; });
    return bytes;
}

void readChunks(const fs::path& file, const std::function<void(std::string_view chunk)>& consume) {
    // The consumer may already have received chunks when a later read fails and this throws.
    if (int error = readEach(file, consume))
        throw readError(file, error);
}

std::optional<std::string> readText(const fs::path& file) {
    std::string bytes;
    // What was read before a failure is dropped, so a caller never gets half a file.
    if (readEach(file, [&](std::string_view chunk) { bytes += chunk; }) != 0)
        return std::nullopt;
    return bytes;
}

std::string readDocument(const fs::path& file, std::size_t limit) {
    std::string bytes;
    if (std::optional<SystemError> error = readDocumentInto(file, limit, bytes))
        throw *error;
    return bytes;
}

std::optional<std::string> readDocumentText(const fs::path& file, std::size_t limit) {
    std::string bytes;
    if (readDocumentInto(file, limit, bytes))
        return std::nullopt;
    return bytes;
}

std::optional<Status> status(const fs::path& path) {
    Status status;
    if (statusOf(path, status) != 0)
        return std::nullopt;
    return status;
}

std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> creationTime(const fs::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 ||
        (info.stx_mask & STATX_BTIME) == 0)
        return std::nullopt;
    return std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::seconds(info.stx_btime.tv_sec) +
                                                           std::chrono::nanoseconds(info.stx_btime.tv_nsec));
}

Status requireStatus(const fs::path& path) {
    Status status;
    if (int error = statusOf(path, status))
        throw readError(path, error);
    return status;
}

bool exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool isExecutableFile(const fs::path& path) {
    std::error_code ignored;
    fs::file_status status = fs::status(path, ignored);
    constexpr fs::perms anyExecute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // A missing or unreachable path has a status that is not a regular file, so it yields false.
    // One execute bit of owner, group or others is enough; whether this process may run the file
    // is not asked.
    return fs::is_regular_file(status) && (status.permissions() & anyExecute) != fs::perms::none;
}

void rename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw systemError(from.string() + " kann nicht in " + to.string() + " umbenannt werden", errno);
}

bool exchange(const fs::path& first, const fs::path& second) {
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    // These values are taken as a missing ability to swap, leaving the caller to find another way.
    // Others, such as ENOENT for a missing entry, throw.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return false;
    throw systemError(first.string() + " kann nicht mit " + second.string() + " getauscht werden", errno);
}

std::vector<std::string> glob(const std::string& pattern) {
    // Zeroed so that globfree has valid fields to work on even when glob fails; a failure gives
    // the same empty list as no match.
    glob_t matches{};
    std::vector<std::string> paths;
    if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches) == 0)
        paths.assign(matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
    ::globfree(&matches);
    // glob's own sorting would follow the locale. Comparing strings puts "Z" before "a"
    // everywhere.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void createDirectories(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw systemError("Ordner " + folder.string() + " kann nicht angelegt werden", error.value());
}

bool createDirectory(const fs::path& folder) {
    // Trying and then looking at EEXIST leaves no gap between a check and the creation: of two
    // callers racing for one name, only one gets true.
    if (::mkdir(folder.c_str(), 0755) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throw systemError("Ordner " + folder.string() + " kann nicht angelegt werden", errno);
}

void createSymlink(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error)
        throw systemError("Verknüpfung " + link.string() + " kann nicht angelegt werden", error.value());
}

void remove(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error)
        throw systemError(path.string() + " kann nicht gelöscht werden", error.value());
}

void removeAll(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        throw systemError(path.string() + " kann nicht gelöscht werden", error.value());
}

std::optional<fs::path> linkTarget(const fs::path& path) {
    std::error_code error;
    // The entry's own status is asked, so a dangling link still counts as a link.
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return std::nullopt;
    fs::path target = fs::read_symlink(path, error);
    if (error)
        return std::nullopt;
    return target;
}

bool existsOrIsLink(const fs::path& path) {
    std::error_code error;
    // The left side runs first and fills error, which the right side then tests; an entry that
    // cannot be reached therefore yields false.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void syncFileSystem(const fs::path& path) {
    // syncfs accepts any open descriptor on the file system, so a folder opened for reading will
    // do. O_NONBLOCK keeps a FIFO from blocking the open.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen() || ::syncfs(fd.get()) != 0)
        throw systemError("Daten in " + path.string() + " können nicht auf das Laufwerk geschrieben werden", errno);
}

void startWriteback(const fs::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // Offset 0 with length 0 covers everything up to the end of the file. The result is ignored on
    // purpose, as nothing may rely on this having worked.
    if (fd.isOpen())
        ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void writeAll(int fd, std::string_view bytes, const std::function<SystemError(int error)>& failure) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw failure(errno);
        }
        // A write may take only part: if 4 of 10 bytes go out, the view shrinks to the other 6 and
        // the loop writes on from there.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace klt::Files
