/*
 * Replaces a file by filling a hidden temporary one in the same folder, syncing it and renaming it
 * into place. A failure before or at the rename removes the temporary file and leaves the target
 * as it was.
 */
#include "Platform/AtomicFile.h"

#include "Platform/Error.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace klt::AtomicFile {

namespace {

void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isOpen())
        ::fsync(fd.get());
}

}  // namespace

void write(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    Files::createDirectories(folder);

    std::string name = target.filename().string();
    // mkstemp overwrites the six X in place, so the string must be writable and end in them:
    // "a.txt" starts as ".a.txt.XXXXXX".
    std::string temporary = (folder / std::string(".").append(name).append(".XXXXXX")).string();
    FileDescriptor file(::mkstemp(temporary.data()));
    if (!file.isOpen())
        throw systemError("Temporäre Datei in " + folder.string() + " kann nicht angelegt werden", errno);
    auto failure = [&](int error) {
        return systemError("Schreiben von " + target.string() + " fehlgeschlagen", error);
    };
    try {
        ::fchmod(file.get(), 0644);
        Files::writeAll(file.get(), bytes, failure);
        // Synced before the rename, or a crash could leave the new name on incomplete contents.
        file.sync(failure);
        file.close(failure);
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw systemError(target.string() + " kann nicht ersetzt werden", errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // The new file is already in place here, so a failed folder sync is not reported.
    syncFolder(folder);
}

}  // namespace klt::AtomicFile
