/*
 * Turns SIGINT and SIGTERM into readable events: a Waiter polls a signalfd for them, beside an
 * eventfd that wake() writes to. block() has to come before the wait, because a signal that is not
 * blocked takes its normal action instead of staying pending for the descriptor.
 */
#include "Platform/InterruptSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace klt::InterruptSignals {

namespace {

sigset_t interrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

FileDescriptor checked(int fd, const char* what) {
    if (fd < 0)
        throw systemError(what, errno);
    return FileDescriptor(fd);
}

int signalDescriptor() {
    const sigset_t set = interrupts();
    return ::signalfd(-1, &set, SFD_CLOEXEC);
}

}  // namespace

void block() {
    const sigset_t set = interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblock() {
    const sigset_t set = interrupts();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

Waiter::Waiter()
    : signals_(checked(signalDescriptor(), "signalfd")), wakeUp_(checked(::eventfd(0, EFD_CLOEXEC), "eventfd")) {}

int Waiter::wait() {
    pollfd fds[] = {{signals_.get(), POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            // Another signal's handler may interrupt poll; that is no event, so the wait goes on.
            if (errno == EINTR)
                continue;
            throw systemError("poll", errno);
        }
        // Tested first, so a wake-up wins over a signal that arrives together with it. The counter
        // is not read, which keeps it set.
        if (fds[1].revents)
            return 0;
        signalfd_siginfo info{};
        // Reading takes one pending signal off the queue; without a full record the loop polls
        // again.
        if (fds[0].revents && ::read(signals_.get(), &info, sizeof info) == sizeof info)
            return static_cast<int>(info.ssi_signo);
    }
}

void Waiter::wake() noexcept {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeUp_.get(), &one, sizeof one);
}

}  // namespace klt::InterruptSignals
