#pragma once

#include "Platform/ChildProcess.h"
#include "Platform/Error.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace klt {

// How ProcessRunner::run runs one program.
struct RunOptions {
    std::optional<std::filesystem::path> workingDirectory{};
    // Standard output and error are appended here; without one they are collected in the result.
    std::optional<std::filesystem::path> logFile{};
    std::optional<std::chrono::milliseconds> timeout{};  // past it the child is terminated: Timeout
    bool check = false;  // a status other than 0 throws Failure
};

// Starts every child program of the system: with exactly the given
// environment, no standard input, and the output either appended to a log
// file (after a header line naming the date, program and arguments) or
// collected in memory.
class ProcessRunner {
public:
    using Environment = std::map<std::string, std::string>;

    struct Result {
        int status = 0;  // exit status, or the signal number of a child ended by a signal
        std::string output;  // standard output and error; empty when a log file took them
        bool succeeded() const { return status == 0; }
    };

    // A checked run ended with a status other than 0.
    class Failure : public Error {
    public:
        Failure(std::string command, int status, std::string output);
        std::string command;
        int status;
        std::string output;
    };

    // The time-out passed while the child still ran; it was asked to terminate.
    class Timeout : public Error {
    public:
        Timeout(std::string command, std::chrono::milliseconds limit);
        std::string command;
        std::chrono::milliseconds limit;
    };

    // Runs the program to its end. Output still waiting in the pipe when the
    // child ends is collected; a process the child left behind holding the
    // pipe open is not waited for. A stop request terminates the child and
    // throws Cancelled.
    Result run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
               const Environment& environment, const RunOptions& options = {}, std::stop_token stop = {}) const;

    // Starts a long-running program with its output appended to the log file
    // and hands it over; the runner keeps nothing.
    ChildProcess spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                       const Environment& environment, const std::optional<std::filesystem::path>& workingDirectory,
                       const std::filesystem::path& logFile) const;
};

}  // namespace klt
