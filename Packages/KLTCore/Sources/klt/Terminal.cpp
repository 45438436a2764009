#include "klt/Terminal.h"

#include <cstdio>
#include <cstdlib>

namespace klt::Terminal {

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void fail(const std::string& message) {
    const std::string text = "Fehler: " + message + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::exit(1);
}

}  // namespace klt::Terminal
