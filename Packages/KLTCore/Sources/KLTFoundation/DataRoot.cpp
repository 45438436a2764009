/*
 * Finds the data root from the environment or the platform folder, and maps between it and the
 * game containers below it.
 */
#include "KLTFoundation/DataRoot.h"

#include "KLTFoundation/SafeName.h"
#include "Platform/Folders.h"

#include <cstdlib>

namespace klt {

DataRoot GameLayout::dataRoot() const {
    std::filesystem::path trimmed = root_;
    // A trailing slash would use up one parent step: "/d/Games/x/" first becomes "/d/Games/x",
    // then "/d".
    if (!trimmed.has_filename())
        trimmed = trimmed.parent_path();
    return DataRoot(trimmed.parent_path().parent_path());
}

DataRoot DataRoot::standard() {
    const char* value = std::getenv("KLT_DATA_ROOT");
    if (value && *value)
        return DataRoot(std::filesystem::absolute(Folders::expandTilde(value)).lexically_normal());
    return DataRoot(Folders::applicationSupport() / "Kaltris");
}

GameLayout DataRoot::game(const std::string& id) const {
    SafeName::requireComponent(id, "Spiel-ID");
    return GameLayout(url_ / "Games" / id);
}

}  // namespace klt
