#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RecipeEngine/Recipe.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// How much space a game and its container take on disk: allocated blocks, not
// file lengths, and nothing reached only through a symbolic link. Nothing fails;
// what cannot be read counts as absent or 0. Every call measures afresh.
namespace klt::DiskUsage {

// A Steam game's "SizeOnDisk" from its app manifest; nothing for other stores,
// a detached library or a value that is not a number.
std::optional<int64_t> gameBytes(const Recipe& recipe, const GameLayout& layout);

// The allocated bytes of an installed Battle.net game's folder, measured at
// the target when it was moved out behind a link; nothing for other stores.
std::optional<int64_t> gameFolderBytes(const Recipe& recipe, const GameLayout& layout);

// The container without its "runtime" folder and, for a Battle.net recipe,
// without the game folder.
int64_t containerBytes(const GameLayout& layout, const std::optional<Recipe>& recipe = std::nullopt);

// The allocated bytes of the regular files below the folder, leaving out the
// listed paths and everything below them.
int64_t allocatedBytes(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& skipping = {});

}  // namespace klt::DiskUsage
