/*
 * Works out folders from the environment, with fallbacks where a variable is missing or unusable.
 * home() is the base for xdgFolder and expandTilde, and working() the base for absolute. Nothing
 * is cached, so a changed variable or working folder shows in the next call.
 */
#include "Platform/Folders.h"

#include "Platform/Error.h"

#include <pwd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace klt::Folders {

namespace {

// Treats an empty variable like an unset one, so callers test just one null pointer.
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// An XDG variable only counts when it holds an absolute path.
std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    if (const char* value = nonEmptyEnv(variable); value && *value == '/')
        return value;
    return home() / fallback;
}

}  // namespace

std::filesystem::path home() {
    if (const char* value = nonEmptyEnv("HOME"))
        return value;
    // getpwuid returns static storage, so the text is copied into a path right away.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::filesystem::path applicationSupport() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path documents() {
    return xdgFolder("XDG_DOCUMENTS_DIR", "Documents");
}

std::optional<std::filesystem::path> programFolder() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return std::nullopt;
    return program.parent_path();
}

std::filesystem::path expandTilde(const std::string& path) {
    if (path == "~")
        return home();
    // Dropping both characters matters: joining home() with "/x" would discard the home folder,
    // while "x" is appended. A form such as "~name" comes back as written.
    if (path.starts_with("~/"))
        return home() / path.substr(2);
    return path;
}

std::filesystem::path working() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (!error)
        return folder;
    if (error.value() != ENOENT)
        throw systemError("Der Arbeitsordner kann nicht bestimmt werden", error.value());
    const char* shown = nonEmptyEnv("PWD");
    throw Error(std::string("Der Arbeitsordner ") + (shown ? std::string("„") + shown + "“ " : "") +
                "existiert nicht mehr – bitte in einen vorhandenen Ordner wechseln");
}

std::filesystem::path absolute(const std::filesystem::path& path) {
    // The empty path is handled apart because joining it would add a trailing slash.
    return path.is_absolute() ? path : path.empty() ? working() : working() / path;
}

}  // namespace klt::Folders
