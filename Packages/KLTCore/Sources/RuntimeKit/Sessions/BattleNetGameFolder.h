#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"

#include <filesystem>
#include <vector>

// The Battle.net game folder that a move or an uninstall acts on. Its place is
// judged with the folders above it resolved and its own name kept, since it
// may be the link to the game's copy on the library.
namespace klt::BattleNetGameFolder {

// Whether the folder lies inside the container.
bool isInsideContainer(const std::filesystem::path& gameDir, const GameLayout& layout);

// Throws GameSession::SessionError unless the folder is a game's own folder:
// strictly below drive C:, none of its system folders ("Program Files (x86)",
// "windows", "users" …), and, when it links to a library, pointing strictly
// below that library's "Battle.net" folder. So a product path "C:\" or
// "C:\Program Files (x86)", or a link to the library or its drive, never
// becomes the folder that is moved or deleted.
void requireOwnFolder(const std::filesystem::path& gameDir, const GameLayout& layout,
                      const std::vector<ExternalLibrary>& libraries);

// Where the folder goes on the library: "Battle.net/<game id>/<folder name>",
// so that two games whose folders share a name keep apart.
std::filesystem::path destination(const ExternalLibrary& library, const Recipe& recipe,
                                  const std::filesystem::path& gameDir);

}  // namespace klt::BattleNetGameFolder
