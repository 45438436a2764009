#pragma once

#include "Platform/Error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File operations whose failures carry German messages naming the path.
namespace klt::Files {

// The whole file. A failure, a folder at the path included, throws
// "<file> kann nicht gelesen werden: <cause>" (a SystemError).
std::string read(const std::filesystem::path& file);

// The file piece by piece, for files too large to hold; fails as read() does.
void readChunks(const std::filesystem::path& file, const std::function<void(std::string_view chunk)>& consume);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readText(const std::filesystem::path& file);

// The most a document of ours (a JSON file: recipe, catalog index, state) may hold.
constexpr std::size_t documentLimit = std::size_t{16} << 20;

// The whole of a document of ours: only a regular file (a FIFO or device is
// refused without waiting for it) of at most `limit` bytes. A failure throws
// "<file> kann nicht gelesen werden: <cause>" (a SystemError).
std::string readDocument(const std::filesystem::path& file, std::size_t limit = documentLimit);

// The same, or nothing when it cannot be read for any of those reasons.
std::optional<std::string> readDocumentText(const std::filesystem::path& file, std::size_t limit = documentLimit);

// What the file system tells of the entry at a path. A symbolic link is
// described itself, not what it points at.
struct Status {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::int64_t size = 0;
    // The space the entry takes on its drive, which differs from its size for
    // sparse, compressed and cloned files.
    std::int64_t allocatedBytes = 0;
    std::chrono::sys_time<std::chrono::nanoseconds> modified;
};

// Nothing when there is no entry or it cannot be reached.
std::optional<Status> status(const std::filesystem::path& path);

// When the entry was made, where its file system records a birth time;
// nothing otherwise or when it cannot be reached. Links are not followed.
std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> creationTime(const std::filesystem::path& path);

// A failure throws "<path> kann nicht gelesen werden: <cause>".
Status requireStatus(const std::filesystem::path& path);

// Whether something is there; a link counts by what it points at, so a
// dangling one is nothing. Unreachable counts as missing.
bool exists(const std::filesystem::path& path);

// A regular file (links followed) that someone may execute.
bool isExecutableFile(const std::filesystem::path& path);

// Renames in one step; a file at `to` is replaced, and so is an empty folder
// when `from` is a folder.
void rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps two entries of one file system in one step, so that neither name is
// ever missing; false where the file system cannot swap, other failures throw.
bool exchange(const std::filesystem::path& first, const std::filesystem::path& second);

// The paths that match a shell pattern ("*", "?", "[…]"), in byte order
// whatever the locale collates; none when nothing matches.
std::vector<std::string> glob(const std::string& pattern);

// Creates the folder with its intermediate folders.
void createDirectories(const std::filesystem::path& folder);

// Creates the folder in its existing parent; false when something of that
// name is there already, which is left alone.
bool createDirectory(const std::filesystem::path& folder);

void createSymlink(const std::filesystem::path& target, const std::filesystem::path& link);

// Removes a file, link or empty folder; a missing one is no error.
void remove(const std::filesystem::path& path);

// Removes a file or a whole folder tree; a missing one is no error.
void removeAll(const std::filesystem::path& path);

// The target text of a symbolic link; nothing for anything else.
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path);

// Anything at the path, a dangling link included.
bool existsOrIsLink(const std::filesystem::path& path);

// Writes what the cache still holds for the file system of the path to its
// device (syncfs), so that it survives a pulled drive or a power cut.
void syncFileSystem(const std::filesystem::path& path);

// Starts writing the file's cached bytes to its device without waiting for
// them, so that a later sync has less left to wait for. Best effort: a file
// that cannot be opened is left to that sync.
void startWriteback(const std::filesystem::path& file);

// Writes all bytes to the descriptor, through interrupted and short writes;
// a failed write throws what failure makes of its errno value.
void writeAll(int fd, std::string_view bytes, const std::function<SystemError(int error)>& failure);

}  // namespace klt::Files
