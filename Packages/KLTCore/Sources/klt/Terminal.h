#pragma once

#include <string>

// The tool's ways to speak: ordinary lines on standard output, and the one
// failure or interruption on standard error that ends the process. A write
// to a closed pipe is dropped (SIGPIPE is ignored), so a reader that went
// away does not end a command in the middle.
namespace klt::Terminal {

// One line on standard output.
void print(const std::string& line);
// The text on standard output as it stands, without a line break added.
void write(const std::string& text);

// "Fehler: " + the message on standard error, then exit status 1.
[[noreturn]] void fail(const std::string& message);

// "Abgebrochen." on standard error, then exit status 130, as a shell reports
// a command that Ctrl+C ended.
[[noreturn]] void interrupted();

}  // namespace klt::Terminal
