/*
 * Shows or ends the processes of one game's prefix. Listing scans the prefix and formats each
 * process found, while stopping leaves the work to the session.
 */
#include "klt/PrefixProcessCommands.h"

#include "klt/Terminal.h"

#include <unicode/utf8.h>

namespace klt::PrefixProcessCommands {

namespace {

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& text, int32_t count) {
    const auto length = static_cast<int32_t>(text.size());
    int32_t end = 0;
    // Each round moves the end past one whole code point, so the cut never splits a valid
    // sequence: two characters of "é€x" take 2 + 3 bytes. A shorter text stops at its length and
    // is returned whole.
    for (int32_t taken = 0; taken < count && end < length; ++taken)
        U8_FWD_1(text.data(), end, length);
    return text.substr(0, static_cast<size_t>(end));
}

}  // namespace

void list(const GameSession& session) {
    for (const ProcessScanner::Info& process : ProcessScanner::processes(session.layout().prefix()))
        Terminal::print(line(process));
}

void stop(const GameSession& session) {
    session.killAll();
    Terminal::print("Prefix beendet.");
}

std::string line(const ProcessScanner::Info& process) {
    std::string arguments;
    for (size_t i = 0; i < process.arguments.size(); ++i)
        arguments += (i == 0 ? "" : " ") + process.arguments[i];
    // The arguments are joined in full and cut afterwards, so the limit counts the blanks between
    // them too.
    return std::to_string(process.pid) + "\t" + process.windowsExe().value_or("-") + "\t" +
           firstCharacters(arguments, 120);
}

}  // namespace klt::PrefixProcessCommands
