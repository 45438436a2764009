/*
 * Moves an item with one renameat2 call, exchanging it with whatever occupies the destination and
 * then deleting the displaced item.
 */
#include "Platform/AtomicMove.h"

#include "Platform/Error.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace klt::AtomicMove {

void replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // symlink_status does not follow links, so a dangling link at the destination counts as
    // occupied too.
    const bool occupied = std::filesystem::exists(std::filesystem::symlink_status(to));
    const unsigned flags = occupied ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) != 0) {
        throw systemError(from.string() + " → " + to.string(), errno);
    }
    // The new item is already in place, even if this removal throws.
    if (occupied) {
        std::error_code error;
        std::filesystem::remove_all(from, error);
        if (error) throw systemError(from.string(), error.value());
    }
}

}  // namespace klt::AtomicMove
