#include "Platform/AtomicFile.h"

#include "Platform/Error.h"
#include "Platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace klt::AtomicFile {

namespace {

void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void write(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    Files::createDirectories(folder);

    std::string name = target.filename().string();
    std::string temporary = (folder / std::string(".").append(name).append(".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw systemError("Temporäre Datei in " + folder.string() + " kann nicht angelegt werden", errno);
    try {
        ::fchmod(fd, 0644);
        Files::writeAll(fd, bytes, [&](int error) {
            return systemError("Schreiben von " + target.string() + " fehlgeschlagen", error);
        });
        if (::fsync(fd) != 0)
            throw systemError("Schreiben von " + target.string() + " fehlgeschlagen", errno);
        if (::close(fd) != 0) {
            fd = -1;
            throw systemError("Schreiben von " + target.string() + " fehlgeschlagen", errno);
        }
        fd = -1;
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw systemError(target.string() + " kann nicht ersetzt werden", errno);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folder);
}

}  // namespace klt::AtomicFile
