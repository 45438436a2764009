#include "Support/MemoryHolder.h"

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace klt::test {

namespace {

ChildProcess startHolder(int mebibytes, OutputPipe& pipe) {
    std::string blockSize = "bs=" + std::to_string(mebibytes) + "M";
    ChildProcess child =
        ChildProcess::start({"/bin/dd", {"if=/dev/zero", blockSize, "count=1"}, {}, {}, pipe.writeEnd()});
    pipe.closeWriteEnd();
    return child;
}

}  // namespace

MemoryHolder::MemoryHolder(int mebibytes) : child_(startHolder(mebibytes, pipe_)) {
    // dd writes only once its buffer is full: the first bytes in the pipe say the memory is held.
    for (int i = 0; i < 1000 && pipe_.bytes().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pipe_.readAvailable();
    }
    EXPECT_FALSE(pipe_.bytes().empty()) << "dd hat seinen Puffer nicht gefüllt";
}

MemoryHolder::~MemoryHolder() {
    child_.kill();
    child_.wait();
}

}  // namespace klt::test
