#pragma once

#include "RuntimeKit/Sessions/SystemCheck.h"

#include <string>
#include <vector>

// `klt check`: the memory check that every launch runs, for a game of 20 GB.
namespace klt::CheckCommand {

// Runs the check and prints its lines.
void run();

// The figures, at most eight big consumers, then each warning or "✓ Keine
// Warnungen"; numbers without the process locale.
std::vector<std::string> lines(const SystemCheck::Report& report);

}  // namespace klt::CheckCommand
