#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace klt {

class OutputPipe;

// A started program. The child gets exactly the given environment, standard
// input from the null device, the given output descriptor as standard output
// and error (the null device without one), no other descriptors, the default
// signal mask and dispositions, and a process group of its own.
//
// The handle is move-only. A child is reaped by whichever call sees it end;
// a handle dropped while its child runs leaves the reaping to a background
// waiter, so no child ever stays a zombie.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        std::filesystem::path executable;
        std::vector<std::string> arguments;  // without the program name
        std::map<std::string, std::string> environment;
        std::optional<std::filesystem::path> workingDirectory;
        int output = -1;  // descriptor for standard output and error; -1: the null device
    };

    // Throws an Error naming the program when it cannot be started.
    static ChildProcess start(const Options& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    bool isRunning();

    // Blocks until the child ends and returns its termination status: the exit
    // status, or the signal number for a child ended by a signal.
    int wait();

    // Waits until the child ends (its status), the deadline passes (nothing),
    // or a stop is requested (throws Cancelled). With a pipe, output arriving
    // meanwhile is collected, and what is waiting at the end is read too.
    std::optional<int> wait(std::optional<Clock::time_point> deadline, std::stop_token stop,
                            OutputPipe* output = nullptr);

    // The termination status once the child has ended and been reaped.
    std::optional<int> terminationStatus() const { return status_; }

    void terminate() const;  // SIGTERM
    void kill() const;  // SIGKILL
    void signal(int number) const;

private:
    ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    bool reap(bool block);
    void release() noexcept;

    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
};

}  // namespace klt
