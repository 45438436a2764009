#pragma once

#include "RuntimeKit/Sessions/GameSession.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// `klt move <spiel> [--to <id>|mac]`: the game's files onto the external
// library or back, with a progress line per 5 %.
namespace klt::MoveCommand {

void run(const GameSession& session, const std::optional<std::string>& to, std::stop_token stop = {});

// Where "--to" points: nothing for "mac" (back to this computer), else the
// first library whose id or name is the value; without a value the first
// library, or nothing when none is registered. SessionError for an unknown value.
std::optional<ExternalLibrary> target(const std::vector<ExternalLibrary>& libraries,
                                      const std::optional<std::string>& to);

// Remembers the last progress step printed, so that each 5 % step gives one line.
class Ticker {
public:
    // The line for the progress `seconds` after the start, or nothing while
    // the step is the one printed last.
    std::optional<std::string> line(const MoveProgress& progress, double seconds);

private:
    int last_ = -1;
};

}  // namespace klt::MoveCommand
