#pragma once

#include <optional>
#include <string>
#include <variant>

namespace klt {

// The state machine a game's badge and buttons show. Two phases are equal
// when their case and their text are equal.
namespace GamePhase {

// An install or file operation runs; the text tells how far it is.
struct SettingUp {
    std::string text;
    bool operator==(const SettingUp&) const = default;
};
// A launch prepares or waits for the game.
struct Launching {
    std::string text;
    bool operator==(const Launching&) const = default;
};
// The last action failed with this error text.
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
// The game needs a newer app, for this reason.
struct NeedsAppUpdate {
    std::string text;
    bool operator==(const NeedsAppUpdate&) const = default;
};
// The game's external library (named here) is not connected.
struct LibraryOffline {
    std::string text;
    bool operator==(const LibraryOffline&) const = default;
};
struct Unknown {
    bool operator==(const Unknown&) const = default;
};
struct NeedsSetup {
    bool operator==(const NeedsSetup&) const = default;
};
struct NotInstalled {
    bool operator==(const NotInstalled&) const = default;
};
struct Ready {
    bool operator==(const Ready&) const = default;
};
struct Running {
    bool operator==(const Running&) const = default;
};
struct Stopping {
    bool operator==(const Stopping&) const = default;
};

// Default-constructed: Unknown.
using Phase = std::variant<Unknown, SettingUp, Launching, Failed, NeedsAppUpdate, LibraryOffline, NeedsSetup,
                           NotInstalled, Ready, Running, Stopping>;

// settingUp, launching, running and stopping: an action owns the game and
// nothing may recompute the phase or start another action.
bool isBusy(const Phase& phase);

// The payload of the five phases that carry one.
std::optional<std::string> text(const Phase& phase);

// "settingUp", "ready", …: for logs and tests.
std::string name(const Phase& phase);

}  // namespace GamePhase

}  // namespace klt
