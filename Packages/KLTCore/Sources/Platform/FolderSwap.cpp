/*
 * Swaps a finished folder with the target through renameat2, then lets errno choose the way on: an
 * unsupported exchange goes to installAside with its two renames, a missing target to a plain
 * rename, and other errors to fail, which throws. The previous target is deleted after the new
 * folder has taken its place.
 */
#include "Platform/FolderSwap.h"

#include "Platform/Error.h"

#include <fcntl.h>
#include <stdio.h>
#include <cerrno>

namespace klt::FolderSwap {

namespace {

[[noreturn]] void fail(const std::filesystem::path& target, int error) {
    throw systemError(target.string() + " kann nicht ersetzt werden", error);
}

// For file systems without an atomic exchange: the old folder is moved aside
// first, so it is never removed before the new one is in place.
void installAside(const std::filesystem::path& built, const std::filesystem::path& target) {
    // The aside name lies in the target's own parent folder: "/a/app" becomes "/a/.old-app".
    std::filesystem::path old = target.parent_path() / (".old-" + target.filename().string());
    std::error_code ignored;
    // A leftover aside folder with files in it would make the next rename fail.
    std::filesystem::remove_all(old, ignored);
    bool hadTarget = ::rename(target.c_str(), old.c_str()) == 0;
    if (!hadTarget && errno != ENOENT)
        fail(target, errno);
    if (::rename(built.c_str(), target.c_str()) != 0) {
        // Saved first, because the rollback rename may overwrite errno.
        int error = errno;
        if (hadTarget)
            ::rename(old.c_str(), target.c_str());
        fail(target, error);
    }
    std::filesystem::remove_all(old, ignored);
}

}  // namespace

void install(const std::filesystem::path& built, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // After the exchange `built` names the old folder.
        std::error_code ignored;
        std::filesystem::remove_all(built, ignored);
        return;
    }
    if (errno == EINVAL || errno == ENOSYS)
        return installAside(built, target);
    if (errno != ENOENT)
        fail(target, errno);
    if (::rename(built.c_str(), target.c_str()) != 0)
        fail(target, errno);
}

}  // namespace klt::FolderSwap
