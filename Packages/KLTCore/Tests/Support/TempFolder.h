#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klt::test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// Writes a file (creating its folders) and returns its path.
std::filesystem::path writeFile(const std::filesystem::path& path, std::string_view bytes);

// The whole contents of a file.
std::string readFile(const std::filesystem::path& path);

// Gives a file the permissions rwxr-xr-x.
void makeExecutable(const std::filesystem::path& file);

// The names in a folder, hidden ones included, sorted; none for a missing folder.
std::vector<std::string> names(const std::filesystem::path& folder);

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace klt::test
