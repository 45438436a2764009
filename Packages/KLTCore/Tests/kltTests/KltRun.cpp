/*
 * Starts a program with posix_spawn and gathers what it printed and how it ended. Standard error
 * goes to a file in a temporary folder, standard output to a file there or into a pipe whose bytes
 * readUntil() and wait() collect in read_. pid_ is positive from the start until wait() has
 * collected the child, so readUntil() and endsWithin() belong before wait(), and the destructor
 * waits only if nobody did.
 */
#include "kltTests/KltRun.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <stdexcept>
#include <thread>

namespace klt::test {

KltProcess::KltProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment,
                       const std::filesystem::path& workingFolder, Output mode) {
    const std::string output = (streams_ / "stdout").string();
    const std::string errors = (streams_ / "stderr").string();
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    // The pointers refer into the strings of argv, so argv must be complete before this loop: a
    // later push_back could move the strings.
    for (std::string& argument : argv)
        argp.push_back(argument.data());
    argp.push_back(nullptr);
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int fds[2] = {-1, -1};
    if (mode == Output::pipe) {
        // Both ends close on exec, so the program gets only the copy that dup2 makes as descriptor
        // 1. If it inherited the reading end, closeOutput() would not break the pipe for it.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group numbered like the child's pid, so a signal to that group does not
    // reach the test itself.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const int failed = posix_spawn(&pid_, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent held the writing end open, reading would never report the end and wait()
    // would hang.
    if (mode == Output::pipe) {
        ::close(fds[1]);
        pipe_ = fds[0];
    }
    if (failed)
        throw std::runtime_error("cannot start " + program.string());
}

KltProcess::~KltProcess() {
    if (pid_ > 0)
        wait();
    closeOutput();
}

std::string KltProcess::output() const {
    return pipe_ >= 0 || !read_.empty() ? read_ : readFile(streams_ / "stdout");
}

bool KltProcess::readUntil(const std::string& linePrefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The text counts only at the start of a line: for "ready", "not ready" does not match. Lines
    // read by earlier calls stay in read_ and match at once.
    while (read_.find("\n" + linePrefix) == std::string::npos && !read_.starts_with(linePrefix)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{pipe_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t count = ::read(pipe_, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        read_.append(buffer, static_cast<size_t>(count));
    }
    return true;
}

void KltProcess::closeOutput() {
    if (pipe_ >= 0)
        ::close(pipe_);
    pipe_ = -1;
}

bool KltProcess::endsWithin(std::chrono::milliseconds time) const {
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT leaves the ended child for wait() to collect. With WNOHANG the call also returns
        // 0 while the child runs; si_pid is then still 0.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

KltResult KltProcess::wait() {
    char buffer[4096];
    // Empties the pipe before waitpid, because a child blocked on a full pipe would never end.
    for (ssize_t count; pipe_ >= 0 && (count = ::read(pipe_, buffer, sizeof buffer)) > 0;)
        read_.append(buffer, static_cast<size_t>(count));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output(), readFile(streams_ / "stderr")};
}

KltResult runKlt(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, const std::filesystem::path& workingFolder) {
    return KltProcess(program, arguments, environment, workingFolder).wait();
}

KltResult runKlt(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& workingFolder) {
    return runKlt(KLT_EXE_PATH, arguments, environment, workingFolder);
}

}  // namespace klt::test
