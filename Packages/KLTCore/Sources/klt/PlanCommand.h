#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

#include <string>

// `klt plan <spiel> [--sh]`: the launch plan on the main display.
namespace klt::PlanCommand {

// Prints the plan's summary, or with asShell its launch script as it stands.
void run(const GameSession& session, bool asShell);

// The summary: game, runtime, profile and display, command, the sorted
// environment, the registry file read as UTF-8 and the pre-launch actions.
std::string summary(const Recipe& recipe, const LaunchPlan& plan);

}  // namespace klt::PlanCommand
