/*
 * Collects a child's output from a pipe into a string, draining it without blocking whenever
 * asked. The stream ends once every copy of the write end is closed, so the parent has to close
 * its own.
 */
#include "Platform/OutputPipe.h"

#include "Platform/Error.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace klt {

OutputPipe::OutputPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw systemError("Pipe für die Ausgabe kann nicht angelegt werden", errno);
    read_ = FileDescriptor(ends[0]);
    write_ = FileDescriptor(ends[1]);
    ::fcntl(read_.get(), F_SETFL, ::fcntl(read_.get(), F_GETFL) | O_NONBLOCK);
}

void OutputPipe::closeWriteEnd() {
    write_ = FileDescriptor();
}

void OutputPipe::readAvailable() {
    char buffer[65536];
    // One read returns at most 65,536 bytes, hence the loop. Stopping at EAGAIN leaves ended_
    // false, so a later call picks up where this one stopped.
    while (!ended_) {
        ssize_t count = ::read(read_.get(), buffer, sizeof buffer);
        if (count > 0)
            bytes_.append(buffer, static_cast<size_t>(count));
        else if (count == 0)
            ended_ = true;
        else if (errno != EINTR)
            break;  // EAGAIN: nothing more for now
    }
}

}  // namespace klt
