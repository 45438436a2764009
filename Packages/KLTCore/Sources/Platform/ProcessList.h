#pragma once

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klt::ProcessList {

// Every process id on the machine, ascending.
std::vector<pid_t> pids();

// The full path of the process's executable; nothing when it cannot be read
// (kernel threads, zombies, processes of other users).
std::optional<std::string> executablePath(pid_t pid);

// The argument vector and the environment strings ("NAME=value") as the
// kernel keeps them, raw bytes, empty strings left out; nothing when unreadable.
std::optional<std::vector<std::string>> arguments(pid_t pid);
std::optional<std::vector<std::string>> environment(pid_t pid);

// What the kernel counts against a process: its footprint, the memory that is
// its own (RssAnon + RssShmem + VmSwap of /proc/<pid>/status), and the CPU time
// of all its threads (utime + stime of /proc/<pid>/stat).
struct Usage {
    std::uint64_t footprintBytes = 0;
    std::uint64_t cpuNanoseconds = 0;
};

// Nothing when the process is gone or its figures cannot be read.
std::optional<Usage> usage(pid_t pid);

// The kernel's short name of the process (/proc/<pid>/comm, at most 15 bytes);
// empty when it cannot be read.
std::string name(pid_t pid);

// Whether the process exists (also when it belongs to someone else) and is not a zombie.
bool isAlive(pid_t pid);

// Ends the process at once (SIGKILL); one that is gone already is no error.
void kill(pid_t pid);

}  // namespace klt::ProcessList
