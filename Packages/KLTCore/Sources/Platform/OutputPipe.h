#pragma once

#include "Platform/FileDescriptor.h"

#include <string>

namespace klt {

// A pipe that collects a child's standard output and error in memory. The
// child gets the write end; the parent reads what arrives while it waits, and
// at the child's end takes only what is already there: a process the child
// left behind (the Wine server) may keep the write end open for a long time.
class OutputPipe {
public:
    OutputPipe();

    int writeEnd() const { return write_.get(); }
    int readEnd() const { return read_.get(); }
    // Closes the parent's copy of the write end once the child has it.
    void closeWriteEnd();

    // Reads everything waiting without blocking; ended() tells when the stream is over.
    void readAvailable();
    bool ended() const { return ended_; }
    const std::string& bytes() const { return bytes_; }

private:
    FileDescriptor read_;
    FileDescriptor write_;
    bool ended_ = false;
    std::string bytes_;
};

}  // namespace klt
