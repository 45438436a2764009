/*
 * Reports disk use in two ways: a Steam game's size is a number read from its manifest, while a
 * Battle.net game's folder and a game's container are measured by walking them. The walk takes a
 * list of paths to leave out, which lets the container figure exclude the Battle.net game folder
 * that is measured separately. Nothing is kept between calls.
 */
#include "RuntimeKit/Stores/DiskUsage.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "KLTFoundation/Text.h"
#include "Platform/Files.h"
#include "Platform/PathResolution.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/Steam.h"

#include <set>

namespace klt::DiskUsage {

namespace fs = std::filesystem;

std::optional<int64_t> gameBytes(const Recipe& recipe, const GameLayout& layout) {
    if (recipe.store.kind != "steam")
        return std::nullopt;
    std::optional<fs::path> steamApps = SteamAdapter::location(recipe, layout).steamApps();
    if (!steamApps)
        return std::nullopt;
    std::optional<std::string> manifest =
        Files::readText(CaseInsensitivePath::resolve(*steamApps, SteamAdapter::manifestName(recipe.store.appId)));
    if (!manifest)
        return std::nullopt;
    std::optional<std::string> size = SteamAdapter::manifestValue("SizeOnDisk", *manifest);
    if (!size || size->empty())
        return std::nullopt;
    return Text::decimalInteger(*size);
}

std::optional<int64_t> gameFolderBytes(const Recipe& recipe, const GameLayout& layout) {
    if (recipe.store.kind != "battlenet")
        return std::nullopt;
    BattleNetAdapter::InstallState state = BattleNetAdapter::installState(recipe, layout);
    if (!state.installed || !state.gameDir)
        return std::nullopt;
    try {
        // The link is resolved first so that the walk starts in the real folder at the target.
        return allocatedBytes(PathResolution::resolved(*state.gameDir));
    } catch (const std::exception&) {
        return std::nullopt;  // a loop of links
    }
}

int64_t containerBytes(const GameLayout& layout, const std::optional<Recipe>& recipe) {
    std::vector<fs::path> skipping{layout.root() / "runtime"};
    if (recipe && recipe->store.kind == "battlenet")
        if (auto gameDir = BattleNetAdapter::installState(*recipe, layout).gameDir)
            skipping.push_back(*gameDir);
    return allocatedBytes(layout.root(), skipping);
}

int64_t allocatedBytes(const fs::path& folder, const std::vector<fs::path>& skipping) {
    std::set<fs::path> skip;
    // Entries are compared with this set by exact path, so the start folder and the skipped paths
    // are brought into the same form; a relative path would otherwise match nothing.
    for (const fs::path& path : skipping)
        skip.insert(PathResolution::absoluteStandardized(path));
    int64_t bytes = 0;
    // A folder that cannot be opened (gone since it was listed, no access)
    // counts as empty; the walk goes on with the others.
    std::vector<fs::path> folders{PathResolution::absoluteStandardized(folder)};
    while (!folders.empty()) {
        fs::path current = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        for (fs::directory_iterator entries(current, error), end; !error && entries != end; entries.increment(error)) {
            const fs::directory_entry& entry = *entries;
            std::error_code ignored;
            // The link test comes first because is_directory follows links: a link to a folder
            // would otherwise be walked, counting space elsewhere or running in circles.
            if (skip.contains(entry.path()) || entry.is_symlink(ignored))
                continue;
            if (entry.is_directory(ignored))
                folders.push_back(entry.path());
            else if (auto info = Files::status(entry.path()); info && info->type == fs::file_type::regular)
                bytes += info->allocatedBytes;
        }
    }
    return bytes;
}

}  // namespace klt::DiskUsage
