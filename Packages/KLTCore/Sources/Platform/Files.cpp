#include "Platform/Files.h"

#include "Platform/Error.h"

#include <unistd.h>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace klt::Files {

namespace fs = std::filesystem;

std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return contents.str();
}

void createDirectories(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw systemError("Ordner " + folder.string() + " kann nicht angelegt werden", error.value());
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
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return std::nullopt;
    fs::path target = fs::read_symlink(path, error);
    if (error)
        return std::nullopt;
    return target;
}

bool existsOrIsLink(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void writeAll(int fd, std::string_view bytes, const std::function<SystemError(int error)>& failure) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw failure(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace klt::Files
