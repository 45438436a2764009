#include "klt/Terminal.h"

#include <cstdio>
#include <cstdlib>

namespace klt::Terminal {

// One write per line: the launch's worker and the main thread print at the same time.
void print(const std::string& line) {
    write(line + "\n");
}

void write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void fail(const std::string& message) {
    const std::string text = "Fehler: " + message + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::exit(1);
}

void interrupted() {
    std::fputs("Abgebrochen.\n", stderr);
    std::exit(130);
}

}  // namespace klt::Terminal
