#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Stores/StoreAdapter.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What differs between the stores, reached through a recipe's store kind.
// "battlenet" is Battle.net; every other kind is treated as Steam, except
// where a kind is named exactly. Nothing here fails.
namespace klt::Stores {

// A game's install state as the front ends show it.
struct InstallState {
    bool installed = false;  // installed, and its files are reachable
    std::optional<double> progress{};  // the store's download progress, 0…1
    std::optional<std::string> offlineLibrary{};  // the detached library that holds the game
    std::optional<std::string> externalLibrary{};  // the library that holds the game, attached or not

    bool operator==(const InstallState&) const = default;
};

// A BattleNetAdapter for "battlenet", else a SteamAdapter.
std::unique_ptr<StoreAdapter> adapter(const Recipe& recipe);

// "steam.exe" for "steam", "Battle.net.exe" for "battlenet", nothing for other kinds.
std::optional<std::string> launcherProcess(std::string_view kind);

// "Steam", "Battle.net", else the kind capitalized word by word ("ubisoft" → "Ubisoft").
std::string displayName(std::string_view kind);

// The Windows command line that opens the store's window: the launcher's
// Windows path, the recipe's store arguments, and for Steam "steam://open/main".
std::vector<std::string> openCommand(const Recipe& recipe);

// Reads the library list, the store's files and the game's; for Steam it may
// record or clear the game's library in "storage.json" on the way.
InstallState installState(const Recipe& recipe, const GameLayout& layout);

}  // namespace klt::Stores
