#pragma once

#include <sys/types.h>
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

// Whether the process exists (also when it belongs to someone else) and is not a zombie.
bool isAlive(pid_t pid);

// Ends the process at once (SIGKILL); one that is gone already is no error.
void kill(pid_t pid);

}  // namespace klt::ProcessList
