#pragma once

#include "Platform/ChildProcess.h"

#include <filesystem>
#include <optional>
#include <string>

namespace klt::test {

// An X server (Xvfb) on a free display number with one screen of the given
// size ("1280x800x24"), its output appended to a log file. Ended with the
// object unless detached.
class Xvfb {
public:
    // Throws when the server does not report its display within 30 s.
    Xvfb(const std::string& screen, const std::filesystem::path& log);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    pid_t pid() const { return pid_; }

    // Leaves the server running beyond this object and this process.
    void detach() { process_.reset(); }

    // From now on SIGINT, SIGTERM, SIGHUP and SIGABRT end every X server this
    // process started and still holds or detached, then the process as the
    // signal would: for programs, such as the benchmarks, that must not leave
    // a server behind when they are ended early.
    static void endAllOnSignals();

private:
    std::optional<ChildProcess> process_;
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace klt::test
