/*
 * Starts programs with posix_spawn and follows each through a pidfd, which can be polled,
 * signalled and waited on. Both wait calls and isRunning() go through reap(), which stores the
 * status and closes the pidfd, so later calls answer from the stored status. The timed wait polls
 * the pidfd, a stop eventfd and the output pipe together, and checks the child again after every
 * wakeup. A handle dropped before its child was reaped passes the pidfd to a detached thread.
 */
#include "Platform/ChildProcess.h"

#include "Platform/Cancellation.h"
#include "Platform/Error.h"
#include "Platform/FileDescriptor.h"
#include "Platform/OutputPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

namespace klt {

namespace {

// Called directly: the C library's declarations lack C linkage in C++.
int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// A pidfd keeps referring to the same process, so a signal cannot hit a stranger that was given
// the same pid later.
int pidfdSendSignal(int pidfd, int number) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0));
}

// posix_spawn's attribute and file-action objects, destroyed with the scope.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;

    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void prepare(SpawnSetup& setup, const ChildProcess::Options& options) {
    // Blocked and ignored signals are inherited across exec, so both are reset explicitly;
    // otherwise a child could be deaf to SIGTERM because its parent was.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    // Group 0 makes the child the leader of a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // Output first, so that an output descriptor numbered 0 survives.
    if (options.output >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, options.output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, options.output, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    }
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.workingDirectory)
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory->c_str());
    // Runs after the duplications, since it also closes the original output descriptor when that
    // is above 2.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
}

// The result points into the given strings, which must stay alive and unchanged while it is used.
// The closing null marks the end for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Waits for an abandoned child in the background and reaps it.
void reapLater(int pidfd) {
    // The thread takes over the descriptor by value, as the handle may be gone before the child
    // ends.
    std::thread([pidfd] {
        siginfo_t info{};
        while (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
    }).detach();
}

// Wakes a waiting poll through an eventfd when a stop is requested.
struct Wake {
    int fd;
    void operator()() const noexcept {
        // An eventfd takes an eight-byte number. Nothing reads it back, so it stays readable and a
        // poll that starts after the stop returns at once too.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(fd, &one, sizeof one);
    }
};

// Gives poll's timeout in milliseconds, with -1 for no limit. Rounding up turns 0.4 ms into 1,
// where 0 would make the caller spin until the deadline. A passed deadline gives 0, and ten
// minutes are cut to 60000, after which the caller's loop simply polls again.
int pollTimeout(std::optional<ChildProcess::Clock::time_point> deadline) {
    if (!deadline)
        return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ChildProcess::Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

}  // namespace

ChildProcess ChildProcess::start(const Options& options) {
    std::vector<std::string> argumentStrings{options.executable.string()};
    argumentStrings.insert(argumentStrings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environmentStrings;
    for (const auto& [name, value] : options.environment)
        environmentStrings.push_back(name + "=" + value);
    // Taken only once both string vectors are complete, because growing them could move the
    // strings.
    std::vector<char*> argv = pointers(argumentStrings);
    std::vector<char*> envp = pointers(environmentStrings);

    SpawnSetup setup;
    prepare(setup, options);
    pid_t pid = -1;
    int error =
        ::posix_spawn(&pid, options.executable.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (error != 0) {
        const std::string context = "Programm " + options.executable.string() + " kann nicht gestartet werden";
        // posix_spawn's ENOENT also stands for a missing working folder, which is the likelier cause to name.
        std::error_code ignored;
        if (options.workingDirectory && !std::filesystem::is_directory(*options.workingDirectory, ignored))
            throw Error(context + ": Arbeitsordner " + options.workingDirectory->string() + " fehlt");
        throw systemError(context, error);
    }

    // A child that has already ended remains a zombie until it is waited for, so its pid is still
    // valid here unless the caller ignores SIGCHLD.
    int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        // Saved first, because kill and waitpid may overwrite errno.
        int openError = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw systemError("Programm " + options.executable.string() + " kann nicht überwacht werden", openError);
    }
    return ChildProcess(pid, pidfd);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), status_(other.status_) {
    // Leaves the source without a descriptor, so its destructor neither closes the pidfd nor
    // starts a second waiter.
    other.pidfd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far may still be running; it must be handed over before its descriptor
        // is overwritten.
        release();
        pid_ = other.pid_;
        pidfd_ = other.pidfd_;
        status_ = other.status_;
        other.pidfd_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() noexcept {
    // True after a move and after reap(), which closes the descriptor itself.
    if (pidfd_ < 0)
        return;
    if (status_)
        ::close(pidfd_);
    else
        reapLater(pidfd_);
    pidfd_ = -1;
}

// Returns true once the child's end is known, and repeated calls are harmless. Without block it
// returns false while the child runs.
bool ChildProcess::reap(bool block) {
    if (status_)
        return true;
    // With WNOHANG, waitid also succeeds when the child is still running; a si_pid left at zero
    // tells the two cases apart.
    siginfo_t info{};
    int result;
    do {
        result = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | (block ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Reaped elsewhere (SIGCHLD ignored by the caller): the status is lost.
        status_ = -1;
    } else if (info.si_pid == 0) {
        return false;
    } else {
        status_ = info.si_status;  // exit status, or the signal number
    }
    ::close(pidfd_);
    pidfd_ = -1;
    return true;
}

// Not const, because asking may reap the child and store its status.
bool ChildProcess::isRunning() {
    return !reap(false);
}

int ChildProcess::wait() {
    reap(true);
    return *status_;
}

std::optional<int> ChildProcess::wait(std::optional<Clock::time_point> deadline, std::stop_token stop,
                                      OutputPipe* output) {
    // Declared before the callback, so that the callback is gone before the
    // descriptor it writes to is closed.
    FileDescriptor wake;
    std::optional<std::stop_callback<Wake>> onStop;
    if (stop.stop_possible()) {
        wake = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake.isOpen())
            throw systemError("Warten auf " + std::to_string(pid_) + " nicht möglich", errno);
        // If the stop was already requested, the callback runs right here, so the eventfd must be
        // open by now.
        onStop.emplace(stop, Wake{wake.get()});
    }

    // The order of the checks decides ties: a child that has ended yields its status even if a
    // stop was requested or the deadline has passed, and a stop wins over the deadline.
    for (;;) {
        if (reap(false)) {
            if (output)
                output->readAvailable();
            return status_;
        }
        checkCancelled(stop);
        // Computed before the deadline check: a timeout of 0 means the deadline has passed, so the
        // check below returns before poll could be called with it.
        int timeout = pollTimeout(deadline);
        if (deadline && Clock::now() >= *deadline)
            return std::nullopt;

        // The pidfd becomes readable when the child ends. poll skips negative descriptors, so the
        // third slot stays idle without a pipe, and also after the pipe has ended, when its
        // hang-up would otherwise wake every round.
        pollfd fds[3] = {{pidfd_, POLLIN, 0}, {wake.get(), POLLIN, 0}, {-1, POLLIN, 0}};
        if (output && !output->ended())
            fds[2].fd = output->readEnd();
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR)
            throw systemError("Warten auf " + std::to_string(pid_) + " nicht möglich", errno);
        // Any event counts, including a hang-up without data, so that the end of the pipe is
        // noticed. After an interrupted poll revents is still 0.
        if (fds[2].revents != 0)
            output->readAvailable();
    }
}

// Does nothing once the child has been reaped. The signal goes to the child alone, not to its
// process group.
void ChildProcess::signal(int number) const {
    if (pidfd_ >= 0 && !status_)
        pidfdSendSignal(pidfd_, number);
}

void ChildProcess::terminate() const {
    signal(SIGTERM);
}

void ChildProcess::kill() const {
    signal(SIGKILL);
}

}  // namespace klt
