/*
 * Splits the arguments at the first "--" and picks the known options and flags out of the part
 * before it. option and flag erase what they match, so each call sees only what earlier calls
 * left. Whatever remains in args, unknown options included, counts as positional, and game returns
 * the first of it.
 */
#include "klt/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace klt {

namespace {

// The whole text as a number, "+" allowed in front; nothing otherwise.
std::optional<double> number(std::string_view text) {
    // from_chars accepts no leading "+", so it is dropped; "+-5" keeps it and is refused instead
    // of being read as -5.
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must reach the end of the text: "30s" stops at the "s" and gives nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

CommandLine CommandLine::parse(std::vector<std::string> arguments) {
    CommandLine line;
    const auto separator = std::ranges::find(arguments, "--");
    if (separator != arguments.end()) {
        line.passthrough.assign(separator + 1, arguments.end());
        arguments.erase(separator, arguments.end());
    }
    line.args = std::move(arguments);

    // The order matters because an option takes the next element whatever it is: "--profile --hud"
    // makes "--hud" the profile, and the flag is then not found.
    line.options.graphicsProfileID = line.option("--profile");
    line.options.displayPresetID = line.option("--preset");
    line.options.wineDebug = line.option("--debug");
    line.options.metalHUD = line.flag("--hud");
    line.keepSteam = line.flag("--keep-steam");
    line.asShell = line.flag("--sh");
    if (const auto value = line.option("--interval"))
        line.interval = number(*value).value_or(30);
    line.toExternal = line.flag("--extern");
    line.moveTarget = line.option("--to");
    line.withContainer = line.flag("--container");
    line.wineArgs = line.passthrough;
    return line;
}

std::optional<std::string> CommandLine::option(std::string_view name) {
    const auto found = std::ranges::find(args, name);
    if (found == args.end() || found + 1 == args.end())
        return std::nullopt;
    std::string value = *(found + 1);
    args.erase(found, found + 2);
    return value;
}

bool CommandLine::flag(std::string_view name) {
    const auto found = std::ranges::find(args, name);
    if (found == args.end())
        return false;
    args.erase(found);
    return true;
}

std::optional<std::string> CommandLine::game() const {
    if (args.empty())
        return std::nullopt;
    return args.front();
}

}  // namespace klt
