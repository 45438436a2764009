#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RecipeEngine/Recipe.h"

#include <filesystem>
#include <string>
#include <vector>

// The game host bundle: a small app folder of its own for every game inside
// its container, through which the engine tells the game's windows apart.
// It holds an empty "Contents/MacOS", the icon in "Contents/Resources" and
// an Info.plist with the game's name, identifier, version and executable.
namespace klt::GameHost {

// "GameHost/<title>.app" in the container, every "/" and ":" of the title as "-".
std::filesystem::path bundleURL(const Recipe& recipe, const GameLayout& layout);

// The last non-empty "/"-piece of store.executable (backslashes do not split),
// else the text itself.
std::string exeName(const Recipe& recipe);

// Where the bundle's icon comes from, the first existing one wins: the game
// package's "icon.icns" in the standard data root's catalog, then the
// program's own "AppIcon.icns" installed beside its executable.
std::vector<std::filesystem::path> iconSources(const Recipe& recipe);

// Creates or refreshes the bundle and returns its folder. Info.plist and the
// icon are written only when their content changes, so an unchanged game
// keeps its files and their modification times. A title the property list
// cannot hold is refused before anything is created; folder and Info.plist
// failures are thrown, a failed icon copy is left at that.
std::filesystem::path prepare(const Recipe& recipe, const GameLayout& layout);

}  // namespace klt::GameHost
