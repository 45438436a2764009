/*
 * Runs child programs and decides where their output goes. run opens a log file or a pipe, starts
 * the child on it, waits for its end, the deadline or a stop request, and turns the outcome into a
 * Result or an exception. spawn starts a logged child and returns without waiting. In both, the
 * header is written before the child starts, so the child's output follows it.
 */
#include "KLTFoundation/ProcessRunner.h"

#include "KLTFoundation/Date.h"
#include "KLTFoundation/UTF8.h"
#include "Platform/AppendFile.h"
#include "Platform/Cancellation.h"
#include "Platform/OutputPipe.h"

#include <chrono>

namespace klt {

namespace {

constexpr std::size_t failureTailLength = 2000;

// The last `count` characters (code points) of UTF-8 text.
std::string_view lastCharacters(std::string_view text, std::size_t count) {
    // Steps back over whole characters by not counting continuation bytes (10xxxxxx), so the cut
    // never splits one. The last 2 characters of "aä€" take 3 + 2 bytes and start at index 1.
    // Shorter text comes back whole.
    std::size_t start = text.size();
    while (start > 0 && count > 0) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
            --count;
    }
    return text.substr(start);
}

std::string joined(const std::vector<std::string>& words) {
    // Every word after the first gets its blank, an empty one too.
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += words[i];
    }
    return text;
}

// "wine wineboot -u": the program's file name and the arguments.
std::string commandText(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{executable.filename().string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return joined(words);
}

// "\n=== 2024-05-01 12:34:56 +0000 /path/to/program arg1 arg2\n"
std::string headerLine(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    return "\n=== " + Date::now().description() + " " + executable.string() + " " + joined(arguments) + "\n";
}

// A time-out beyond the clock's range saturates to the clock's end instead of overflowing.
std::optional<ChildProcess::Clock::time_point> deadlineAfter(std::optional<std::chrono::milliseconds> timeout) {
    using Clock = ChildProcess::Clock;
    if (!timeout)
        return std::nullopt;
    const Clock::time_point now = Clock::now();
    // A zero or negative time-out is a deadline that has already come, not a missing one.
    if (*timeout <= std::chrono::milliseconds::zero())
        return now;
    // The time left on the clock is compared in whole milliseconds before anything is added,
    // because the sum itself could overflow in the clock's finer ticks.
    if (*timeout >= std::chrono::floor<std::chrono::milliseconds>(Clock::time_point::max() - now))
        return Clock::time_point::max();
    return now + *timeout;
}

}  // namespace

// The base class is built before the members, so the message reads command and output before they
// are moved from. Only the message is cut to the tail; the output member keeps everything.
ProcessRunner::Failure::Failure(std::string command, int status, std::string output)
    : Error(command + " endete mit Status " + std::to_string(status) + "\n" +
            std::string(lastCharacters(output, failureTailLength))),
      command(std::move(command)),
      status(status),
      output(std::move(output)) {}

// The message drops fractions of a second, so 1500 ms reads as "1 s"; the limit member stays
// exact.
ProcessRunner::Timeout::Timeout(std::string command, std::chrono::milliseconds limit)
    : Error(command + " brauchte länger als " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s"),
      command(std::move(command)),
      limit(limit) {}

ProcessRunner::Result ProcessRunner::run(const std::filesystem::path& executable,
                                         const std::vector<std::string>& arguments, const Environment& environment,
                                         const RunOptions& options, std::stop_token stop) const {
    // Exactly one of these two gets set, and the steps below tell the cases apart by it.
    std::optional<AppendFile> log;
    std::optional<OutputPipe> pipe;
    if (options.logFile) {
        log.emplace(*options.logFile);
        log->write(headerLine(executable, arguments));
    } else {
        pipe.emplace();
    }
    std::string command = commandText(executable, arguments);
    // Taken before the start, so the time needed to start the child counts towards the time-out.
    auto deadline = deadlineAfter(options.timeout);

    ChildProcess child = ChildProcess::start(
        {executable, arguments, environment, options.workingDirectory, log ? log->descriptor() : pipe->writeEnd()});
    // A pipe reports its end only when every write end is closed, so the parent's own copy has to
    // go before the wait.
    if (pipe)
        pipe->closeWriteEnd();
    log.reset();

    std::optional<int> status;
    try {
        // The pipe is handed to the wait because a child that fills an unread pipe blocks and
        // would not end.
        status = child.wait(deadline, stop, pipe ? &*pipe : nullptr);
    } catch (const Cancelled&) {
        child.terminate();
        throw;
    }
    // No status means the deadline passed. A deadline exists only with a time-out, so the
    // dereference below holds.
    if (!status) {
        child.terminate();
        throw Timeout(command, *options.timeout);
    }
    // Repaired once over the whole output, so a character split between two reads is not damaged,
    // and Failure cuts its tail from valid UTF-8.
    std::string output = pipe ? UTF8::repaired(pipe->bytes()) : std::string();
    if (options.check && *status != 0)
        throw Failure(command, *status, std::move(output));
    return {*status, std::move(output)};
}

ChildProcess ProcessRunner::spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                  const Environment& environment,
                                  const std::optional<std::filesystem::path>& workingDirectory,
                                  const std::filesystem::path& logFile) const {
    // The log object is local and goes away on return; the child goes on writing through the
    // descriptor it was started with.
    AppendFile log(logFile);
    log.write(headerLine(executable, arguments));
    return ChildProcess::start({executable, arguments, environment, workingDirectory, log.descriptor()});
}

}  // namespace klt
