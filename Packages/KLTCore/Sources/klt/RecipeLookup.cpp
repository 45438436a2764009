/*
 * Resolves a game argument to a recipe by building an ordered list of possible files and loading
 * the first one that exists. Building the list does not check the files themselves, so the order
 * of its entries alone decides which recipe wins when several places hold the same game.
 */
#include "klt/RecipeLookup.h"

#include "Platform/Folders.h"
#include "klt/CommandError.h"
#include "klt/Usage.h"

#include <cstdlib>

namespace klt::RecipeLookup {

namespace fs = std::filesystem;

namespace {

std::string localCatalog() {
    if (const char* folder = std::getenv("KLT_CATALOG_DIR"))
        return folder;
    return (Folders::working() / "catalog").string();
}

}  // namespace

std::vector<fs::path> candidates(const std::string& argument, const CatalogClient& installed) {
    std::vector<fs::path> files{
        Folders::absolute(argument),
        Folders::absolute(localCatalog() + "/games/" + argument + "/recipe.json"),
        // Joined as text: an absolute argument must not replace the folder.
        Folders::documents().string() + "/Kaltris/catalog/games/" + argument + "/recipe.json",
    };
    // Without a cached index the list simply ends after the three fixed places.
    if (const auto index = installed.cachedIndex()) {
        for (const GameEntry& game : index->games) {
            if (game.id == argument) {
                files.push_back(installed.gameDir(game) / "recipe.json");
                // The first entry with the id is enough, so a repeated id adds no second file.
                break;
            }
        }
    }
    return files;
}

Recipe load(const std::optional<std::string>& argument, const CatalogClient& installed) {
    if (!argument)
        throw CommandError("Spiel fehlt\n\n" + usage());
    for (const fs::path& file : candidates(*argument, installed)) {
        // With an error code a path that cannot be examined counts as absent and the search goes
        // on, where the plain overload would throw.
        std::error_code error;
        // An id may also be the name of a folder in the working directory; skipping folders lets
        // the search reach the catalogs.
        if (!fs::exists(file, error) || fs::is_directory(file, error))
            continue;
        try {
            return Recipe::load(file);
        } catch (const std::exception& failure) {
            // Names the file, as the user gave perhaps only an id and cannot tell which place it
            // was found in.
            throw CommandError("Rezept " + file.string() + " ungültig: " + failure.what());
        }
    }
    throw CommandError("Kein Rezept für „" + *argument + "“ gefunden");
}

}  // namespace klt::RecipeLookup
