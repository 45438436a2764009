#pragma once

#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Provisioning/CatalogClient.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Finds the recipe.json that a game argument names: a path, or a game id in
// the local catalog folder, the documents' catalog or the installed catalog.
namespace klt::RecipeLookup {

// The files to try, in order: the argument as a path; below $KLT_CATALOG_DIR
// (also when empty), else ./catalog; below "Kaltris/catalog" in the
// documents folder; and, when the installed catalog's cached index lists the
// id, that game's package.
std::vector<std::filesystem::path> candidates(const std::string& argument, const CatalogClient& installed);

// The recipe of the first candidate that exists and is no folder. Throws a
// CommandError without an argument, when that file does not decode ("Rezept
// … ungültig: …", later candidates untried) and when no candidate exists.
Recipe load(const std::optional<std::string>& argument, const CatalogClient& installed);

}  // namespace klt::RecipeLookup
