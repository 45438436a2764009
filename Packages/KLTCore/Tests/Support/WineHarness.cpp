/*
 * Prepares one Wine engine, prefix and X display under a common root folder and shares them
 * between test processes. The constructor builds whatever is missing while it holds the setup
 * lock, then keeps a shared lock on users.lock for its lifetime; the destructor of the last holder
 * stops the prefix and the display. The engine and the prefix template stay on disk for later
 * runs. Tests take the shared prefix or a copyPrefix() of the template, and add programs with
 * buildProgram() and install().
 */
#include "Support/WineHarness.h"

#include "Platform/AppendFile.h"
#include "Platform/ChildProcess.h"
#include "Platform/Files.h"
#include "Platform/ProcessList.h"
#include "Support/TempFolder.h"
#include "Support/Xvfb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace klt::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path systemWine = "/usr/lib/wine";
const fs::path systemLibraries = "/usr/lib/x86_64-linux-gnu/wine";
const fs::path systemShare = "/usr/share/wine";

int openLock(const fs::path& path) {
    // O_CLOEXEC matters for the locks: flock() belongs to the open file, so a long-lived child
    // such as the X server would otherwise keep them held after this process ends.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.string());
    return fd;
}

void lock(int fd, int operation) {
    // A signal can interrupt a blocking flock(), which is then simply repeated.
    while (::flock(fd, operation) != 0)
        if (errno != EINTR)
            throw std::runtime_error("flock failed");
}

// Runs a program to its end (no longer than `limit`) with its output appended to `log`.
int runLogged(const fs::path& program, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment, const fs::path& log, std::chrono::seconds limit) {
    AppendFile output(log);
    ChildProcess child = ChildProcess::start({program, arguments, environment, {}, output.descriptor()});
    std::optional<int> status = child.wait(ChildProcess::Clock::now() + limit, {});
    // No status means the limit passed. The -1 returned then counts as failure with callers that
    // test for 0.
    if (!status) {
        child.kill();
        return -1;
    }
    return *status;
}

void writeScript(const fs::path& path, const std::string& body) {
    makeExecutable(writeFile(path, "#!/bin/sh\n" + body));
}

// Copies a prefix: folders made, links kept, registry files copied, every other
// file hard-linked (copied across file systems). The "wineserver" file names the
// server's socket folder and is left for Wine to make anew.
void linkCopy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        fs::path target = to / it->path().lexically_relative(from);
        if (it.depth() == 0 && it->path().filename() == "wineserver")
            continue;
        // Links are tested first because is_directory() follows them. The iterator does not enter
        // linked folders, so a drive link in the prefix is copied as a link and not walked.
        if (it->is_symlink()) {
            fs::copy_symlink(it->path(), target);
        } else if (it->is_directory()) {
            fs::create_directory(target);
        } else if (it->path().extension() == ".reg") {
            // Registry files get their own copy, so that changes in one prefix cannot reach
            // another through a shared inode.
            fs::copy_file(it->path(), target);
        } else {
            std::error_code error;
            fs::create_hard_link(it->path(), target, error);
            if (error)
                fs::copy_file(it->path(), target);
        }
    }
}

// The processes, Wine's or not, whose WINEPREFIX is the prefix.
std::vector<pid_t> prefixProcesses(const fs::path& prefix) {
    std::vector<pid_t> found;
    for (pid_t pid : ProcessList::pids()) {
        for (const std::string& entry : ProcessList::environment(pid).value_or(std::vector<std::string>{}))
            if (entry.starts_with("WINEPREFIX=") && ProcessList::isAlive(pid) &&
                fs::path(entry.substr(11)).lexically_normal() == prefix.lexically_normal())
                found.push_back(pid);
    }
    return found;
}

bool waitForNone(const fs::path& prefix, std::chrono::seconds limit) {
    for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
        if (prefixProcesses(prefix).empty())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    // One last look, since the processes may have ended during the final sleep.
    return prefixProcesses(prefix).empty();
}

bool processRuns(const fs::path& pidFile) {
    std::string text = Files::readText(pidFile).value_or("");
    // Signal 0 delivers nothing and only asks whether the process exists. A missing or empty pid
    // file counts as not running.
    return !text.empty() && ::kill(std::stoi(text), 0) == 0;
}

}  // namespace

// Built on first use and destroyed at normal process exit, which is when the clean-up runs. If the
// constructor throws, the next call tries again.
WineHarness& WineHarness::shared() {
    static WineHarness harness;
    return harness;
}

WineHarness::WineHarness()
    : root_(KLT_TEST_WINE_ROOT),
      engine_(root_ / "engine"),
      container_(root_ / "container"),
      prefix_(container_ / "prefix") {
    if (!fs::exists(systemWine / "wine64") || !fs::exists("/usr/bin/Xvfb"))
        throw std::runtime_error("Wine or Xvfb is missing: run scripts/bootstrap");
    fs::create_directories(root_);
    setupLock_ = openLock(root_ / "setup.lock");
    usersLock_ = openLock(root_ / "users.lock");
    // The setup lock orders making things ready against the last user's clean-up.
    lock(setupLock_, LOCK_EX);
    try {
        // Held until the destructor, this shared lock tells other processes that the prefix and
        // the display are in use.
        lock(usersLock_, LOCK_SH);
        makeEngine();
        makePrefix();
        startDisplay();
    } catch (...) {
        // A throwing constructor gets no destructor call, so the setup lock is released here;
        // other processes would otherwise wait for this one to end.
        lock(setupLock_, LOCK_UN);
        throw;
    }
    lock(setupLock_, LOCK_UN);
}

WineHarness::~WineHarness() {
    lock(setupLock_, LOCK_EX);
    lock(usersLock_, LOCK_UN);
    // The exclusive lock is granted only if no other process holds a shared one. Holding the setup
    // lock keeps a new user from arriving between this test and the clean-up. flock() is called
    // directly because a refusal is an expected answer, while lock() would throw.
    if (::flock(usersLock_, LOCK_EX | LOCK_NB) == 0) {
        // The last user: stop every process of the prefix and the X server.
        stopPrefix(prefix_);
        std::string xvfb = Files::readText(root_ / "xvfb.pid").value_or("");
        if (!xvfb.empty())
            ::kill(std::stoi(xvfb), SIGTERM);
        // With both files gone, the next startDisplay() starts a new server.
        fs::remove(root_ / "xvfb.pid");
        fs::remove(root_ / "display");
        ::flock(usersLock_, LOCK_UN);
    }
    ::close(usersLock_);
    ::flock(setupLock_, LOCK_UN);
    ::close(setupLock_);
}

void WineHarness::makeEngine() const {
    // bin/wineserver is the last file written below, so its presence stands for a finished engine.
    // Anything less is removed and built again.
    if (fs::exists(engine_ / "bin/wineserver"))
        return;
    fs::remove_all(engine_);
    fs::create_directories(engine_ / "lib/wine");
    fs::create_directories(engine_ / "lib/x86_64-linux-gnu");
    fs::create_directories(engine_ / "share");
    fs::create_directories(engine_ / "bin");
    fs::copy_file(systemWine / "wine64", engine_ / "lib/wine/wine64");
    fs::copy_file(systemWine / "wineserver64", engine_ / "lib/wine/wineserver64");
    fs::create_directory_symlink(systemLibraries, engine_ / "lib/x86_64-linux-gnu/wine");
    fs::create_directory_symlink(systemShare, engine_ / "share/wine");
    const std::string loader = (engine_ / "lib/wine/wine64").string();
    const std::string server = (engine_ / "lib/wine/wineserver64").string();
    // WINELOADER and WINESERVER make further Wine processes use this engine too. exec keeps the
    // process id, so killing the started child hits Wine itself and not a waiting shell.
    writeScript(engine_ / "bin/wine", "export WINELOADER='" + loader + "'\nexport WINESERVER='" + server +
                                          "'\nexec \"$WINELOADER\" \"$@\"\n");
    writeScript(engine_ / "bin/wineserver", "exec '" + server + "' \"$@\"\n");
}

void WineHarness::makePrefix() const {
    if (fs::exists(root_ / "prefix.ready") && fs::exists(root_ / "template/system.reg"))
        return;
    fs::remove_all(container_);
    fs::create_directories(container_);
    auto boot = environment();
    boot.erase("DISPLAY");
    boot["WINEDLLOVERRIDES"] = "mscoree,mshtml=";  // no Mono or Gecko installer
    const fs::path log = root_ / "harness.log";
    // wineboot can return while the server still runs. "-w" waits for the server to end, by which
    // time the registry files are on disk and the template can be copied.
    if (runLogged(wine(), {"wineboot", "-i"}, boot, log, 180s) != 0 ||
        runLogged(wineserver(), {"-w"}, boot, log, 120s) != 0 || !fs::exists(prefix_ / "system.reg"))
        throw std::runtime_error("wineboot failed, see " + log.string());
    // The pristine state that copies start from; the shared prefix changes as tests run.
    fs::remove_all(root_ / "template");
    linkCopy(prefix_, root_ / "template");
    // The marker comes last, once the template is complete.
    writeFile(root_ / "prefix.ready", "");
}

void WineHarness::startDisplay() {
    if (processRuns(root_ / "xvfb.pid")) {
        display_ = Files::readText(root_ / "display").value_or("");
        return;
    }
    Xvfb xvfb("1280x800x24", root_ / "xvfb.log");
    display_ = xvfb.display();
    // The display is stored before the pid, because a live pid is what makes a later process read
    // the display file.
    writeFile(root_ / "display", display_);
    writeFile(root_ / "xvfb.pid", std::to_string(xvfb.pid()));
    // The server outlives this process; its handle goes to the background reaper.
    xvfb.detach();
}

fs::path WineHarness::copyPrefix(const fs::path& container) const {
    fs::path prefix = container / "prefix";
    linkCopy(root_ / "template", prefix);
    return prefix;
}

void WineHarness::stopPrefix(const fs::path& prefix) const {
    // A launch hands Wine the container's "tmp" folder as TMPDIR, and Wine's
    // server keeps its socket there then: each place is asked.
    auto plain = environment(prefix);
    auto launched = plain;
    launched["TMPDIR"] = (prefix.parent_path() / "tmp").string();
    for (const auto& each : {plain, launched})
        runLogged(wineserver(), {"-k"}, each, root_ / "harness.log", 30s);
    // The limits add up: two requests of at most 30 s, then waits of 15 s and 10 s, about 115 s at
    // worst.
    if (waitForNone(prefix, 15s))
        return;
    // What the server did not end (or what it does not know) is killed.
    for (pid_t pid : prefixProcesses(prefix))
        ProcessList::kill(pid);
    waitForNone(prefix, 10s);
}

std::map<std::string, std::string> WineHarness::environment() const {
    return environment(prefix_);
}

std::map<std::string, std::string> WineHarness::environment(const fs::path& prefix) const {
    std::map<std::string, std::string> environment{
        {"WINEPREFIX", prefix.string()},
        {"HOME", (root_ / "home").string()},
        {"USER", "crossover"},
        {"PATH", "/usr/bin:/bin"},
        {"LANG", "C.UTF-8"},
        {"WINEDEBUG", "-all"},
    };
    // While makePrefix() runs on a fresh harness no display is known yet, so the entry is absent
    // rather than empty.
    if (!display_.empty())
        environment["DISPLAY"] = display_;
    return environment;
}

fs::path WineHarness::buildProgram(const std::string& name, const std::string& source,
                                   const std::vector<std::string>& flags) const {
    // The cache key covers source and flags, so changing either builds anew. The zero byte keeps
    // the flags "-a", "b" apart from the single flag "-ab".
    std::string key = source;
    for (const std::string& flag : flags)
        key += '\0' + flag;
    fs::path folder = root_ / "programs" / std::to_string(std::hash<std::string>{}(key));
    fs::path program = folder / (name + ".exe");
    if (fs::exists(program))
        return program;
    fs::create_directories(folder);
    // Built under temporary names and renamed, so parallel builds never see half a program.
    std::string unique = std::to_string(::getpid());
    fs::path sourceFile = folder / (name + "." + unique + ".c");
    fs::path building = folder / (name + "." + unique + ".exe");
    writeFile(sourceFile, source);
    std::vector<std::string> arguments{"-O1", "-s", "-o", building.string(), sourceFile.string()};
    // The flags follow the source file, since the linker resolves libraries such as "-lfoo" only
    // for objects named before them.
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    int status = runLogged("/usr/bin/x86_64-w64-mingw32-gcc", arguments, {{"PATH", "/usr/bin:/bin"}},
                           root_ / "programs/build.log", 120s);
    // Removed before the status is checked, so a failed build leaves no source behind.
    fs::remove(sourceFile);
    if (status != 0)
        throw std::runtime_error("mingw-w64 could not build " + name + ", see " +
                                 (root_ / "programs/build.log").string());
    fs::rename(building, program);
    return program;
}

fs::path WineHarness::install(const fs::path& program, const fs::path& place) const {
    fs::path target = driveC() / place;
    fs::create_directories(target.parent_path());
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the name in one step. A target hard-linked with the template is thereby replaced,
    // not written through.
    fs::path temporary = target;
    temporary += "." + std::to_string(::getpid());
    fs::copy_file(program, temporary, fs::copy_options::overwrite_existing);
    fs::rename(temporary, target);
    return target;
}

// The path must lie below driveC(): "Game/game.exe" there becomes "C:\Game\game.exe". The
// conversion is purely textual, so the file need not exist.
std::string WineHarness::windowsPath(const fs::path& path) const {
    std::string relative = path.lexically_relative(driveC()).string();
    for (char& c : relative)
        if (c == '/')
            c = '\\';
    return "C:\\" + relative;
}

}  // namespace klt::test
