#pragma once

#include <filesystem>
#include <optional>

// The user's standard folders, by the freedesktop rules.
namespace klt::Folders {

// $HOME, else the home folder of the password database.
std::filesystem::path home();

// Where applications keep their data: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path applicationSupport();

// $XDG_DOCUMENTS_DIR, else ~/Documents.
std::filesystem::path documents();

// The folder of the running program's executable (/proc/self/exe);
// nothing when it cannot be read.
std::optional<std::filesystem::path> programFolder();

// Expands a leading "~" or "~/" to the home folder.
std::filesystem::path expandTilde(const std::string& path);

// The process's working folder. When it was deleted meanwhile, an Error that
// names it ($PWD, which the shell keeps) and says so.
std::filesystem::path working();

// The path against the working folder; an absolute one as it is. An empty
// path is the working folder itself.
std::filesystem::path absolute(const std::filesystem::path& path);

}  // namespace klt::Folders
