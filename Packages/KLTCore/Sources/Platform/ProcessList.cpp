#include "Platform/ProcessList.h"

#include "Platform/Files.h"

#include <dirent.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>

namespace klt::ProcessList {

namespace {

std::string procPath(pid_t pid, const char* entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// NUL-terminated strings; empty ones (Wine pads its rewritten arguments with NULs) are left out.
std::optional<std::vector<std::string>> strings(const std::string& path) {
    std::optional<std::string> bytes = Files::readText(path);
    if (!bytes)
        return std::nullopt;
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < bytes->size()) {
        std::size_t end = bytes->find('\0', start);
        if (end == std::string::npos)
            end = bytes->size();
        if (end > start)
            result.push_back(bytes->substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace

std::vector<pid_t> pids() {
    std::vector<pid_t> result;
    DIR* folder = ::opendir("/proc");
    if (!folder)
        return result;
    while (dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        long pid = 0;
        for (; *name >= '0' && *name <= '9'; ++name)
            pid = pid * 10 + (*name - '0');
        if (*name == '\0')
            result.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(folder);
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<std::string> executablePath(pid_t pid) {
    char buffer[4096];
    ssize_t length = ::readlink(procPath(pid, "exe").c_str(), buffer, sizeof buffer);
    if (length <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
}

std::optional<std::vector<std::string>> arguments(pid_t pid) {
    return strings(procPath(pid, "cmdline"));
}

std::optional<std::vector<std::string>> environment(pid_t pid) {
    return strings(procPath(pid, "environ"));
}

bool isAlive(pid_t pid) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    std::optional<std::string> stat = Files::readText(procPath(pid, "stat"));
    if (!stat)
        return true;
    // "pid (name) S ...": the state follows the last ")", since the name may hold one.
    std::size_t close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] != 'Z';
}

void kill(pid_t pid) {
    // 0 and negative ids would signal whole process groups.
    if (pid > 0)
        ::kill(pid, SIGKILL);
}

}  // namespace klt::ProcessList
