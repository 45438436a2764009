#pragma once

#include "Platform/Error.h"
#include "RecipeEngine/Action.h"
#include "RecipeEngine/Recipe.h"
#include "RecipeEngine/Variables.h"
#include "RuntimeKit/Provisioning/EngineInstall.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value types of one launch of a game: the user's choices, the engine it
// runs on, the display it is planned for and the computed plan. Plain values;
// making one touches no file.
namespace klt {

// The user's choices for one launch.
struct LaunchOptions {
    // Absent: the recipe's default profile or preset.
    std::optional<std::string> graphicsProfileID{};
    std::optional<std::string> displayPresetID{};
    // The performance overlay (MTL_HUD_ENABLED).
    bool metalHUD = false;
    // WINEDEBUG; absent means "-all".
    std::optional<std::string> wineDebug{};
    // The Windows user inside the prefix; its profile is drive_c/users/<windowsUser>.
    std::string windowsUser = "crossover";

    bool operator==(const LaunchOptions&) const = default;
};

// The display a game is planned for.
struct DisplayTarget {
    int pixelWidth = 0;
    int pixelHeight = 0;
    // The logical resolution.
    int pointWidth = 0;
    int pointHeight = 0;
    // A label for logs and screens.
    std::string name{};

    // The backing scale from the widths: pixels per point rounded half away
    // from zero, never below 1 (a point width below 2 counts as 1).
    int scale() const;

    bool operator==(const DisplayTarget&) const = default;
};

// Everything needed to prepare and start one session of a game. Made by the
// planner; the session adds the registry entries only it knows.
struct LaunchPlan {
    std::string recipeID{};
    // The composed runtime every Wine process of the game runs on.
    EngineInstall engine{};
    // The complete environment of the game's Wine processes; nothing of the
    // caller's environment is inherited unless it is in here.
    std::map<std::string, std::string> environment{};
    // What recipe text is resolved against for this game and launch.
    Variables variables{};
    // The prefix's drive_c folder.
    std::filesystem::path workingDirectory{};
    // The Windows program (its Windows path) and its arguments, handed to wine word by word.
    std::vector<std::string> storeCommand{};
    // Imported into the prefix before a launch, in this order.
    std::vector<Action::RegistryEntry> registry{};
    // Run before every launch: the profile's and preset's patches, then the recipe's own.
    std::vector<Action> prelaunchActions{};
    Recipe::GraphicsProfile graphicsProfile{};
    Recipe::DisplayPreset displayPreset{};
    // The Windows executable name of the game's process.
    std::string gameProcess{};
    // The recipe's focus processes; empty when it names none.
    std::vector<std::string> focusProcesses{};

    // The registry entries as the bytes of a REGEDIT4 file ("klt-settings.reg"):
    // one "[key]" block per key in the order of first use, names and "sz"
    // values escaped, in Windows-1252, as Wine's regedit reads it. Throws
    // LaunchPlanner::PlanError for what the file cannot say: a text outside
    // Windows-1252, a line break or NUL anywhere, a type other than "sz",
    // "hex", "dword" and "delete", or a value that does not fit its type.
    std::string registryFile() const;

    // A zsh script that starts the store command under the engine's wine with
    // exactly the environment (env -i, one sorted assignment a line). Values
    // and words are written bare when they hold only [A-Za-z0-9_@%+=:,./-],
    // else in single quotes. Throws LaunchPlanner::PlanError for an
    // environment key that is not a variable name and for a line break in the
    // profile or preset id of the heading comment.
    std::string shellScript() const;
};

namespace LaunchPlanner {

// A launch that cannot be planned; what() is the complete German message.
class PlanError : public Error {
public:
    using Error::Error;
};

// Throws PlanError naming the key unless it is letters, digits and "_", not
// starting with a digit: what a shell and env take as the key of an assignment.
void requireEnvironmentName(std::string_view key);

}  // namespace LaunchPlanner

}  // namespace klt
