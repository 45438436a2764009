/*
 * Gives tests temporary folders, small file helpers and scoped environment variables. TempFolder
 * and ScopedEnv undo their effect in their destructors, so nested ScopedEnv objects for one name
 * must end in reverse order.
 */
#include "Support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace klt::test {

TempFolder::TempFolder() {
    // mkdtemp() replaces the X characters in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "klt-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // Links in the temporary path are resolved, so path() compares equal to paths that programs
    // report in resolved form.
    path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void makeExecutable(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> result;
    if (!std::filesystem::exists(folder))
        return result;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        result.push_back(entry.path().filename());
    // Directory iteration has no defined order.
    std::sort(result.begin(), result.end());
    return result;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setenv() may invalidate the pointer. A variable that was
    // not set stays empty here and is unset again at the end.
    if (const char* old = std::getenv(name))
        previous_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace klt::test
