#include "Support/Xvfb.h"

#include "Platform/OutputPipe.h"

#include <atomic>
#include <csignal>
#include <stdexcept>

namespace klt::test {

using namespace std::chrono_literals;

namespace {

// The servers started here, for the signal handler: plain atomics only.
std::atomic<pid_t> servers[16];

void remember(pid_t pid) {
    for (std::atomic<pid_t>& slot : servers) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid))
            return;
    }
}

void forget(pid_t pid) {
    for (std::atomic<pid_t>& slot : servers) {
        pid_t expected = pid;
        slot.compare_exchange_strong(expected, 0);
    }
}

void endServersAndDie(int signal) {
    for (std::atomic<pid_t>& slot : servers)
        if (pid_t pid = slot.load(); pid > 0)
            ::kill(pid, SIGTERM);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void Xvfb::endAllOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGABRT})
        std::signal(signal, endServersAndDie);
}

Xvfb::Xvfb(const std::string& screen, const std::filesystem::path& log) {
    // Xvfb reports the display it found on descriptor 3, which the shell points at the pipe.
    // Without -noreset it resets whenever its last client leaves, and a client
    // connecting just then is refused: a display list read right after another
    // came back empty.
    OutputPipe pipe;
    process_ = ChildProcess::start({"/bin/sh",
                                    {"-c", "exec Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 " + screen +
                                               " 3>&1 >>'" + log.string() + "' 2>&1"},
                                    {{"PATH", "/usr/bin:/bin"}},
                                    {},
                                    pipe.writeEnd()});
    pid_ = process_->pid();
    remember(pid_);
    pipe.closeWriteEnd();
    auto deadline = ChildProcess::Clock::now() + 30s;
    while (pipe.bytes().find('\n') == std::string::npos && !pipe.ended() && ChildProcess::Clock::now() < deadline) {
        if (process_->wait(ChildProcess::Clock::now() + 50ms, {}, &pipe))
            break;
    }
    std::string number = pipe.bytes().substr(0, pipe.bytes().find('\n'));
    if (number.empty() || !process_->isRunning()) {
        process_->terminate();
        forget(pid_);
        throw std::runtime_error("Xvfb did not start, see " + log.string());
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (process_) {
        process_->terminate();
        process_->wait();
        forget(pid_);
    }
}

}  // namespace klt::test
