#pragma once

#include "Platform/FileDescriptor.h"

// Ctrl+C (SIGINT) and SIGTERM taken as events instead of ending the process.
// They are blocked in the main thread before any other thread starts, so that
// every thread inherits the block and no thread but the reader sees them.
namespace klt::InterruptSignals {

// Blocks both signals in the calling thread and in the threads it starts later.
void block();

// Delivers both normally again in the calling thread; one that is pending
// then takes its default action.
void unblock();

// Reads the blocked signals on the thread that waits, and a wake-up that any
// thread may send.
class Waiter {
public:
    // Throws SystemError when the kernel refuses the descriptors.
    Waiter();

    // Blocks until a signal arrives (its number) or wake() was called (0); a
    // wake-up stays set, so every later call returns 0 at once.
    int wait();

    // Safe from any thread.
    void wake() noexcept;

private:
    FileDescriptor signals_;
    FileDescriptor wakeUp_;
};

}  // namespace klt::InterruptSignals
