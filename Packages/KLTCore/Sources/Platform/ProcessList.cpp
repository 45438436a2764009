/*
 * Reads processes from /proc, where one may vanish between two calls, so a missing entry gives an
 * empty result instead of an exception. strings and statFields turn the raw files into lists and
 * fields, on which arguments, environment, usage and isAlive build. Separate calls may describe
 * different moments, and a pid may have passed to another process in between.
 */
#include "Platform/ProcessList.h"

#include "Platform/Files.h"
#include "Platform/ProcFields.h"

#include <dirent.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>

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
    // The bytes "a\0\0b" give "a" and "b": the empty string is dropped, and a last one without its
    // NUL still counts.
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

// The fields after the name of /proc/<pid>/stat: "pid (name) S ..." gives "S ...".
// The name may hold spaces and ")", so the last ")" ends it.
std::optional<std::string> statFields(pid_t pid) {
    std::optional<std::string> stat = Files::readText(procPath(pid, "stat"));
    if (!stat)
        return std::nullopt;
    std::size_t close = stat->rfind(')');
    // The fields begin two characters after the ")"; without this check substr could throw on a
    // text cut short.
    if (close == std::string::npos || close + 2 > stat->size())
        return std::nullopt;
    return stat->substr(close + 2);
}

// Reads the leading digits and ignores the rest, so "12 34" gives 12 and a text without digits 0.
std::uint64_t number(std::string_view text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

std::vector<pid_t> pids() {
    std::vector<pid_t> result;
    DIR* folder = ::opendir("/proc");
    if (!folder)
        return result;
    while (dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        // Passes over entries such as "self"; a pid does not start with 0.
        if (*name < '1' || *name > '9')
            continue;
        long pid = 0;
        for (; *name >= '0' && *name <= '9'; ++name)
            pid = pid * 10 + (*name - '0');
        // Digits have to reach the end of the name, or the entry is no process.
        if (*name == '\0')
            result.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(folder);
    // readdir promises no order.
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<std::string> executablePath(pid_t pid) {
    char buffer[4096];
    ssize_t length = ::readlink(procPath(pid, "exe").c_str(), buffer, sizeof buffer);
    // readlink adds no NUL, so the length sets the end of the text. It fails for kernel threads
    // and for processes the user may not inspect.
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

// Adds up processor time from stat and memory from status, and gives nothing if either file cannot
// be read. The memory lines count in kB, hence the factor 1024: 1,000 kB become 1,024,000 bytes.
std::optional<Usage> usage(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    std::optional<std::string> status = Files::readText(procPath(pid, "status"));
    std::optional<std::string> fields = statFields(pid);
    if (!status || !fields)
        return std::nullopt;
    // utime and stime are the 12th and 13th fields after the name, in clock ticks.
    std::string_view rest = *fields;
    // Each round drops one field and its space, so after eleven rounds the text starts at the
    // 12th, utime.
    for (int skip = 0; skip < 11; ++skip) {
        std::size_t space = rest.find(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(space + 1);
    }
    std::uint64_t ticks = number(rest);
    std::size_t space = rest.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    // The text after the next space starts with stime, which is added to utime.
    ticks += number(rest.substr(space + 1));
    static const std::uint64_t ticksPerSecond = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    Usage result;
    // Kernel threads and zombies have no memory lines: they own nothing.
    for (const char* key : {"RssAnon:", "RssShmem:", "VmSwap:"})
        result.footprintBytes += ProcFields::number(*status, key).value_or(0) * 1024;
    // At 100 ticks a second one tick is 10,000,000 ns, so 250 ticks give 2,500,000,000 ns.
    // Dividing first keeps the intermediate value small.
    result.cpuNanoseconds = ticks * (1'000'000'000 / ticksPerSecond);
    return result;
}

std::string name(pid_t pid) {
    std::string comm = Files::readText(procPath(pid, "comm")).value_or("");
    // The kernel ends the name with a newline, which is not part of it.
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

bool isAlive(pid_t pid) {
    // Signal 0 is not delivered and only tests the pid. EPERM means that the process exists but
    // may not be signalled by this user.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    std::optional<std::string> fields = statFields(pid);
    // A zombie still answers signal 0 although it has ended, so its state decides. Without
    // readable fields the answer of kill stands and the process counts as alive.
    return !fields || fields->empty() || fields->front() != 'Z';
}

void kill(pid_t pid) {
    // 0 and negative ids would signal whole process groups.
    if (pid > 0)
        ::kill(pid, SIGKILL);
}

}  // namespace klt::ProcessList
