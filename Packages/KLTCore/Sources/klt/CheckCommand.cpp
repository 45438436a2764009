/*
 * Turns a memory report into German text lines for the terminal. run takes a fresh report and
 * prints the result, while lines works from the report alone and starts no check itself.
 */
#include "klt/CheckCommand.h"

#include "KLTFoundation/Text.h"
#include "klt/Terminal.h"

#include <algorithm>

namespace klt::CheckCommand {

namespace {

constexpr std::size_t shownConsumers = 8;

// "%6.1f": one decimal, right-aligned in six characters.
std::string gigabytes(double value) {
    std::string text = Text::fixed(value, 1);
    // The size test keeps the unsigned subtraction from wrapping. "7.5" gets three spaces in
    // front, while a text of six or more characters stays whole and widens the column.
    return std::string(text.size() < 6 ? 6 - text.size() : 0, ' ') + text;
}

}  // namespace

void run() {
    for (const std::string& line : lines(SystemCheck::run(20)))
        Terminal::print(line);
}

std::vector<std::string> lines(const SystemCheck::Report& report) {
    const SystemCheck::Memory& memory = report.memory;
    std::vector<std::string> lines{"Speicher " + Text::fixed(memory.physicalGB, 0) + " GB, frei laut Linux " +
                                   (memory.freePercent ? std::to_string(*memory.freePercent) : "?") + " %, Swap " +
                                   Text::fixed(memory.swapUsedGB, 1) + "/" + Text::fixed(memory.swapTotalGB, 1) +
                                   " GB"};
    // Takes the first entries in the order the report gives them; nothing is sorted here.
    const std::size_t shown = std::min(report.bigConsumers.size(), shownConsumers);
    for (std::size_t i = 0; i < shown; ++i)
        lines.push_back("  " + gigabytes(report.bigConsumers[i].footprintGB) + " GB  " + report.bigConsumers[i].name);
    for (const std::string& warning : report.warnings)
        lines.push_back("⚠︎ " + warning);
    if (report.warnings.empty())
        lines.push_back("✓ Keine Warnungen");
    return lines;
}

}  // namespace klt::CheckCommand
