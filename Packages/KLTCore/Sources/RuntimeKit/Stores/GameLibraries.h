#pragma once

#include "KLTFoundation/DataRoot.h"
#include "Platform/Error.h"
#include "Platform/Volumes.h"
#include "RecipeEngine/Action.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace klt {

// The external-library list "libraries.json", the per-game "storage.json"
// and the drive links of a prefix.
namespace GameLibraries {

struct LibraryError : Error {
    using Error::Error;
};

// The registered libraries; empty when the file is missing or unreadable.
std::vector<ExternalLibrary> load(const DataRoot& dataRoot);
void save(const std::vector<ExternalLibrary>& libraries, const DataRoot& dataRoot);

// Checks the chosen folder and registers its "Kaltris" folder by its absolute
// path, with Steam's library marker "SteamLibrary/libraryfolder.vdf" when that
// is missing; returns the new record, or the registered one for the same folder.
ExternalLibrary add(const std::filesystem::path& folder, const DataRoot& dataRoot, bool allowInternal,
                    const Volumes& volumes = Volumes::system());

// Unregisters the library and removes the games' drive links to it.
void remove(const std::string& id, const DataRoot& dataRoot);

std::optional<int64_t> freeBytes(const std::filesystem::path& folder);

// The library id recorded in the game's "storage.json".
std::optional<std::string> rememberedLibrary(const GameLayout& layout);
// Records or clears the game's library; never fails.
void remember(const std::optional<std::string>& id, const GameLayout& layout);

// Links each library's drive letter into the prefix's "dosdevices".
void linkDrives(const GameLayout& layout, const std::vector<ExternalLibrary>& libraries);

// The Wine drive-type values ("d:" = "hd") for the libraries.
std::vector<Action::RegistryEntry> registryEntries(const std::vector<ExternalLibrary>& libraries);

// The library that holds a game folder moved out behind a symbolic link.
std::optional<ExternalLibrary> libraryBehindLink(const std::filesystem::path& gameDir,
                                                 const std::vector<ExternalLibrary>& libraries);

}  // namespace GameLibraries

}  // namespace klt
