// Preloaded into a klt under test (LD_PRELOAD): counts the calls that delete,
// rename or link a path below KLT_KILL_BELOW and ends the process with
// SIGKILL right before call number KLT_KILL_AT, as a crash or a pulled plug
// would. With KLT_KILL_LOG, each counted call is first appended to that file.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Atomic, because several threads may delete or rename at once. It is raised before use, so the
// first counted call is number 1.
std::atomic<long> counted{0};

// Puts the folder's path before a relative one so that it can be compared with KLT_KILL_BELOW.
// Nothing is normalized: "../x" in /a/b becomes /a/b/../x. A null path gives an empty string.
std::string absolute(int folder, const char* path) {
    if (!path || path[0] == '/')
        return path ? path : "";
    char base[PATH_MAX];
    if (folder == AT_FDCWD) {
        if (!::getcwd(base, sizeof base))
            return path;
    } else {
        // The link under /proc/self/fd leads to the path of the open folder.
        std::string link = "/proc/self/fd/" + std::to_string(folder);
        // One byte stays free because readlink writes no terminator; it is added below.
        ssize_t length = ::readlink(link.c_str(), base, sizeof base - 1);
        if (length < 0)
            return path;
        base[length] = '\0';
    }
    return std::string(base) + "/" + path;
}

// The wrappers call this before the real function, so the call that is hit never happens. With
// KLT_KILL_AT=3 the first two counted calls take effect and the third does not.
void step(const char* call, int folder, const char* path) {
    // The variables are read once, at the first call; later changes to the environment have no
    // effect.
    static const char* below = std::getenv("KLT_KILL_BELOW");
    // Unset gives 0, which no call number equals, so calls are counted and logged but the process
    // lives on.
    static const long at = std::getenv("KLT_KILL_AT") ? std::atol(std::getenv("KLT_KILL_AT")) : 0;
    static const char* log = std::getenv("KLT_KILL_LOG");
    if (!below)
        return;
    const std::string full = absolute(folder, path);
    // A plain comparison of text: /t/a also covers /t/ab unless the value ends with a slash.
    if (full.rfind(below, 0) != 0)
        return;
    // Kept in a variable so that the log and the comparison use the same number even when other
    // threads count on.
    const long number = ++counted;
    if (log) {
        const std::string line = std::to_string(number) + " " + call + " " + full + "\n";
        // Written straight to the file without a buffer, so the line of the fatal call is there
        // even though SIGKILL follows at once.
        int file = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) {
            [[maybe_unused]] ssize_t written = ::write(file, line.data(), line.size());
            ::close(file);
        }
    }
    if (number == at)
        ::kill(::getpid(), SIGKILL);
}

// RTLD_NEXT looks in the libraries after this one and so finds the real function; a plain call by
// name would come back to the wrapper.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// Only the source decides: a rename from outside into the watched folder is not counted. The same
// goes for the two variants below.
int rename(const char* from, const char* to) {
    step("rename", AT_FDCWD, from);
    static auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    step("renameat", fromFolder, from);
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    step("renameat2", fromFolder, from);
    static auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

int unlink(const char* path) {
    step("unlink", AT_FDCWD, path);
    static auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

// Folders removed through the flags are counted here too, under the name unlinkat.
int unlinkat(int folder, const char* path, int flags) {
    step("unlinkat", folder, path);
    static auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return real(folder, path, flags);
}

int rmdir(const char* path) {
    step("rmdir", AT_FDCWD, path);
    static auto real = next<int (*)(const char*)>("rmdir");
    return real(path);
}

int remove(const char* path) {
    step("remove", AT_FDCWD, path);
    static auto real = next<int (*)(const char*)>("remove");
    return real(path);
}

// The link is what gets made, so its path is the one checked; the target is only text and may lead
// anywhere.
int symlink(const char* target, const char* link) {
    step("symlink", AT_FDCWD, link);
    static auto real = next<int (*)(const char*, const char*)>("symlink");
    return real(target, link);
}

int symlinkat(const char* target, int folder, const char* link) {
    step("symlinkat", folder, link);
    static auto real = next<int (*)(const char*, int, const char*)>("symlinkat");
    return real(target, folder, link);
}
}
