#pragma once

#include <filesystem>

// The user's standard folders, by the freedesktop rules.
namespace klt::Folders {

// $HOME, else the home folder of the password database.
std::filesystem::path home();

// Where applications keep their data: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path applicationSupport();

// $XDG_DOCUMENTS_DIR, else ~/Documents.
std::filesystem::path documents();

// Expands a leading "~" or "~/" to the home folder.
std::filesystem::path expandTilde(const std::string& path);

}  // namespace klt::Folders
