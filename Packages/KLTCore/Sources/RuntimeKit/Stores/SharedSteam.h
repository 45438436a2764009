#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/LogSink.h"
#include "RecipeEngine/Action.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace klt {

// One Steam and one Ubisoft Connect installation under the data root, linked
// into the prefix of every Steam game.
namespace SharedSteam {

// One link between a prefix folder and the shared installation.
struct Link {
    std::string store;  // "Steam" or "Ubisoft"
    std::filesystem::path local;
    std::filesystem::path shared;
    bool isSteamLibrary = false;  // Steam's client folder, whose library is merged on adoption

    bool operator==(const Link&) const = default;
};

std::filesystem::path root(const DataRoot& dataRoot);  // "Stores/Steam"
std::filesystem::path ubisoftRoot(const DataRoot& dataRoot);  // "Stores/Ubisoft"

// Which shared installations a prefix links to.
struct Installations {
    bool steam = false;
    bool ubisoft = false;  // Ubisoft Connect
};

std::vector<Link> links(const DataRoot& dataRoot, const GameLayout& layout, const std::string& windowsUser,
                        Installations installations);

// Links the prefix to the shared installation, taking over or setting aside
// what the prefix holds there.
void adopt(const DataRoot& dataRoot, const GameLayout& layout, const std::string& windowsUser,
           Installations installations, const LogSink& log);

// Moves the manifests and game folders of one Steam library into another.
void mergeLibrary(const std::filesystem::path& from, const std::filesystem::path& into, const LogSink& log);

// Listable and holding nothing but ".DS_Store".
bool isEmptyDirectory(const std::filesystem::path& folder);

// Shuts Steam down in the container's prefix, killing what is left after 30 passes.
void stopSteam(const GameLayout& layout, const LaunchPlan& plan, std::stop_token stop);

// Stops Steam (and Ubisoft Connect) in every other container; refuses while a
// Steam game runs in one of them.
void releaseOtherPrefixes(const DataRoot& dataRoot, const GameLayout& except, const LaunchPlan& plan, bool ubisoft,
                          const LogSink& log, std::stop_token stop);

// The auto-login values for the most recent Steam account; empty without one.
std::vector<Action::RegistryEntry> registry(const DataRoot& dataRoot);

std::optional<std::string> mostRecentAccount(std::string_view loginUsers);

}  // namespace SharedSteam

}  // namespace klt
