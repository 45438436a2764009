#pragma once

#include <string>

// The tool's two ways to speak: ordinary lines on standard output, and the
// one failure on standard error that ends the process.
namespace klt::Terminal {

// One line on standard output.
void print(const std::string& line);
// The text on standard output as it stands, without a line break added.
void write(const std::string& text);

// "Fehler: " + the message on standard error, then exit status 1.
[[noreturn]] void fail(const std::string& message);

}  // namespace klt::Terminal
