/*
 * Creates the parent folders, opens the file in append mode and keeps the descriptor for later
 * writes; the path is kept so that a failed write can name the file.
 */
#include "Platform/AppendFile.h"

#include "Platform/Error.h"
#include "Platform/Files.h"

#include <fcntl.h>
#include <cerrno>

namespace klt {

AppendFile::AppendFile(const std::filesystem::path& path) : path_(path) {
    // A bare file name has an empty parent path and needs no folder.
    std::filesystem::path folder = path.parent_path();
    if (!folder.empty())
        Files::createDirectories(folder);
    file_ = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file_.isOpen())
        throw systemError("Datei " + path.string() + " kann nicht geöffnet werden", errno);
}

void AppendFile::write(std::string_view bytes) {
    Files::writeAll(file_.get(), bytes, [&](int error) {
        return systemError("Schreiben in " + path_.string() + " fehlgeschlagen", error);
    });
}

}  // namespace klt
