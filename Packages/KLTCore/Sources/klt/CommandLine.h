#pragma once

#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// The arguments of one run after the command: what stands before the first
// "--" (options and flags removed as they are parsed), what follows it for
// Wine, and the options every command knows.
struct CommandLine {
    std::vector<std::string> args;
    std::vector<std::string> passthrough;
    LaunchOptions options;  // "--profile", "--preset", "--debug", "--hud"
    bool keepSteam = false;
    bool asShell = false;
    double interval = 30;  // seconds; also when the value is no number
    std::vector<std::string> wineArgs;
    bool toExternal = false;
    std::optional<std::string> moveTarget;
    bool withContainer = false;

    // Splits at the first "--" and parses the common options and flags in
    // their fixed order, whatever the command is.
    static CommandLine parse(std::vector<std::string> arguments);

    // The element after the first one equal to `name`, both removed. Nothing
    // when there is none or it is the last element; it then stays in `args`.
    std::optional<std::string> option(std::string_view name);
    // Removes the first element equal to `name`; whether there was one.
    bool flag(std::string_view name);

    // The game argument: the first element left in `args`.
    std::optional<std::string> game() const;
};

}  // namespace klt
