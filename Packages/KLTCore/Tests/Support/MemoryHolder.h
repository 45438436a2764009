#pragma once

#include "Platform/ChildProcess.h"
#include "Platform/OutputPipe.h"

namespace klt::test {

// A child ("dd") that fills a buffer of its own with `mebibytes` MiB and then
// sleeps, blocked on a pipe nobody reads; it is killed with the object.
class MemoryHolder {
public:
    explicit MemoryHolder(int mebibytes);
    ~MemoryHolder();
    MemoryHolder(const MemoryHolder&) = delete;
    MemoryHolder& operator=(const MemoryHolder&) = delete;

    pid_t pid() const { return child_.pid(); }

private:
    OutputPipe pipe_;
    ChildProcess child_;
};

}  // namespace klt::test
