#include "RuntimeKit/Stores/Steam.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "KLTFoundation/ProcessRunner.h"
#include "KLTFoundation/Text.h"
#include "Platform/Files.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace klt {

namespace fs = std::filesystem;

namespace {

// The result is a view into the argument and lives no longer than the text behind it.
std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The whole text has to be a number: "12x" stops before its end and gives nothing, just like an
// empty text.
std::optional<double> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // "nan" and "inf" parse, but count no bytes.
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The manifest and the executable below a Steam library, found ignoring case.
std::optional<std::string> readManifest(const fs::path& steamApps, const std::string& appId) {
    return Files::readText(CaseInsensitivePath::resolve(steamApps, SteamAdapter::manifestName(appId)));
}

// Tests one bit, whatever else is set: 4 and 6 pass, while 1026 (1024 + 2) does not. A missing
// manifest or an unreadable number counts as not installed.
bool hasInstalledFlag(const std::optional<std::string>& manifest) {
    if (!manifest)
        return false;
    std::optional<int64_t> flags = SteamAdapter::stateFlags(*manifest);
    return flags && (*flags & 4) != 0;
}

bool existsIgnoringCase(const fs::path& base, const fs::path& relative) {
    return Files::exists(CaseInsensitivePath::resolve(base, relative));
}

bool manifestExists(const fs::path& steamApps, const std::string& appId) {
    return existsIgnoringCase(steamApps, SteamAdapter::manifestName(appId));
}

}  // namespace

// A detached library gives no folder, just like a game that was not found, so the install and
// progress checks need no case of their own for it.
std::optional<fs::path> SteamInstallLocation::steamApps() const {
    if (const auto* main = std::get_if<Main>(&value))
        return main->steamApps;
    if (const auto* external = std::get_if<External>(&value))
        return external->steamApps;
    return std::nullopt;
}

// Also answers for a detached library, so a caller can still tell which one the game is on when
// steamApps() has nothing.
std::optional<ExternalLibrary> SteamInstallLocation::library() const {
    if (const auto* external = std::get_if<External>(&value))
        return external->library;
    if (const auto* offline = std::get_if<ExternalOffline>(&value))
        return offline->library;
    return std::nullopt;
}

// Works line by line and ignores nesting, so a key inside an inner block is found as well. The
// line "StateFlags" "4" leaves two pieces after trimming. An empty value is dropped, so its line
// is passed over as if the key were absent. Unlike the executable lookup, the key comparison
// respects case.
std::optional<std::string> SteamAdapter::manifestValue(std::string_view key, std::string_view manifest) {
    for (std::string_view line : Text::nonEmptyLines(manifest)) {
        std::vector<std::string_view> pieces;
        for (std::string_view piece : SteamLibraryFolders::quoteSeparated(line))
            if (std::string_view kept = trimmed(piece); !kept.empty())
                pieces.push_back(kept);
        if (pieces.size() >= 2 && pieces[0] == key)
            return std::string(pieces[1]);
    }
    return std::nullopt;
}

std::optional<int64_t> SteamAdapter::stateFlags(std::string_view manifest) {
    std::optional<std::string> text = manifestValue("StateFlags", manifest);
    return text ? Text::decimalInteger(*text) : std::nullopt;
}

// The order of the steps is the rule here: a manifest that can be read now beats any memory of a
// detached library. Passing no list loads the known libraries from the data root, while passing an
// empty list searches none.
SteamInstallLocation SteamAdapter::location(const Recipe& recipe, const GameLayout& layout,
                                            const std::optional<std::vector<ExternalLibrary>>& libraries) {
    const std::string& appId = recipe.store.appId;
    fs::path mainFolder = CaseInsensitivePath::resolve(layout.driveC(), "Program Files (x86)/Steam/steamapps");
    if (manifestExists(mainFolder, appId)) {
        // With the game on drive C, an earlier note about an external library is outdated. Left in
        // place, it could later make a game removed from drive C look as if it were on a detached
        // library.
        GameLibraries::remember(std::nullopt, layout);
        return {SteamInstallLocation::Main{mainFolder}};
    }
    std::vector<ExternalLibrary> list = libraries ? *libraries : GameLibraries::load(layout.dataRoot());
    std::vector<ExternalLibrary> offline;
    for (const ExternalLibrary& library : list) {
        // Detached libraries are only collected, because an attached one later in the list may
        // still hold the manifest.
        if (!library.isAvailable()) {
            offline.push_back(library);
            continue;
        }
        fs::path steamApps = CaseInsensitivePath::resolve(library.root(), "SteamLibrary/steamapps");
        if (manifestExists(steamApps, appId)) {
            GameLibraries::remember(library.id, layout);
            return {SteamInstallLocation::External{library, steamApps}};
        }
    }
    // The remembered library counts only if it is detached. If it is attached, its folder has just
    // been searched without success.
    if (std::optional<std::string> remembered = GameLibraries::rememberedLibrary(layout))
        for (const ExternalLibrary& library : offline)
            if (library.id == *remembered)
                return {SteamInstallLocation::ExternalOffline{library}};
    // Covers games this layout has no note about: Steam's own list on drive C still names the app
    // ids of each library. apps() keys its result by lowercase path, hence the lowercasing before
    // the lookup.
    if (!offline.empty())
        if (std::optional<std::string> text =
                Files::readText(CaseInsensitivePath::resolve(mainFolder, "libraryfolders.vdf"))) {
            auto listed = SteamLibraryFolders::apps(*text);
            for (const ExternalLibrary& library : offline)
                if (auto found = listed.find(Text::lowercased(library.windowsSteamLibrary()));
                    found != listed.end() && found->second.contains(appId))
                    return {SteamInstallLocation::ExternalOffline{library}};
        }
    return {SteamInstallLocation::None{}};
}

bool SteamAdapter::isInstalledOnDisk(const Recipe& recipe, const GameLayout& layout,
                                     const std::optional<std::vector<ExternalLibrary>>& libraries) {
    // Checked before location() is called, because that lookup also updates the remembered library
    // and should not do so for a recipe of another store.
    if (recipe.store.kind != StoreKind::steam)
        return false;
    return isInstalledOnDisk(recipe, location(recipe, layout, libraries));
}

bool SteamAdapter::isInstalledOnDisk(const Recipe& recipe, const SteamInstallLocation& location) {
    if (recipe.store.kind != StoreKind::steam)
        return false;
    std::optional<fs::path> steamApps = location.steamApps();
    // The manifest alone is not enough, since it exists while a download is still running. The
    // flag is needed here and the executable below.
    if (!steamApps || !hasInstalledFlag(readManifest(*steamApps, recipe.store.appId)))
        return false;
    return existsIgnoringCase(*steamApps, fs::path("common") / recipe.store.installFolder / recipe.store.executable);
}

std::optional<double> SteamAdapter::downloadProgress(const Recipe& recipe, const GameLayout& layout,
                                                     const std::optional<std::vector<ExternalLibrary>>& libraries) {
    return downloadProgress(recipe, location(recipe, layout, libraries));
}

std::optional<double> SteamAdapter::downloadProgress(const Recipe& recipe, const SteamInstallLocation& location) {
    std::optional<fs::path> steamApps = location.steamApps();
    if (!steamApps)
        return std::nullopt;
    std::optional<std::string> manifest = readManifest(*steamApps, recipe.store.appId);
    if (!manifest)
        return std::nullopt;
    std::optional<double> total = decimal(manifestValue("BytesToDownload", *manifest));
    // Rejecting zero keeps the division below defined. It also means that a manifest with no
    // download size yet reports no progress rather than 0 or 100 percent.
    if (!total || *total <= 0)
        return std::nullopt;
    std::optional<double> done = decimal(manifestValue("BytesDownloaded", *manifest));
    if (!done)
        return std::nullopt;
    // 250 of 1000 bytes gives 0.25; a count above the total is capped at 1.0.
    return std::min(*done / *total, 1.0);
}

bool SteamAdapter::isGameInstalled(GameSession& session, const LaunchPlan& plan) const {
    const Recipe& recipe = session.recipe();
    // A plan that cannot resolve one of the two folders has no known place for the game, which is
    // answered with false instead of an error.
    try {
        fs::path steamApps = plan.variables.resolve("${steamApps}");
        if (!hasInstalledFlag(readManifest(steamApps, recipe.store.appId)))
            return false;
        fs::path gameDir = plan.variables.resolve("${gameDir}");
        return existsIgnoringCase(gameDir, recipe.store.executable);
    } catch (const Variables::UnresolvedError&) {
        return false;
    }
}

void SteamAdapter::installGame(GameSession& session, const LaunchPlan& plan, std::stop_token stop) const {
    const Recipe& recipe = session.recipe();
    if (isGameInstalled(session, plan)) {
        session.log()("      " + recipe.title + " ist vorhanden (übernommen oder bereits installiert)");
        return;
    }
    requireValidIdentity(recipe.store.appId, recipe.store.installFolder);
    if (session.installTarget())
        session.prepareExternalInstall(*session.installTarget(), plan, stop);
    session.log()("      Öffne Steam-Installation für App " + recipe.store.appId + " – bitte in Steam bestätigen");
    std::vector<std::string> arguments{exe};
    // The recipe's extra arguments go between the client and the install address, which stays
    // last.
    if (recipe.launch.storeArgs)
        arguments.insert(arguments.end(), recipe.launch.storeArgs->begin(), recipe.launch.storeArgs->end());
    arguments.push_back("steam://install/" + recipe.store.appId);
    // Nothing here reports the end of the installation; isGameInstalled() answers that later from
    // the manifest and the executable.
    ProcessRunner().spawn(plan.engine.wine(), arguments, plan.environment, session.layout().driveC(),
                          session.layout().logs() / "steam.log");
}

void SteamAdapter::removeGameFiles(const std::string& appId, const std::string& installFolder,
                                   const fs::path& steamApps) {
    // Both names become part of paths that are deleted with their contents. A folder name of ".."
    // would turn "common/.." into the whole "steamapps" folder.
    requireValidIdentity(appId, installFolder);
    // The manifest goes last: until it is gone the game is found, so an
    // uninstall that was cut off is finished by the next one.
    const std::string entries[] = {
        "common/" + installFolder,   "shadercache/" + appId,
        "workshop/content/" + appId, "workshop/appworkshop_" + appId + ".acf",
        "downloading/" + appId,      "temp/" + appId,
        manifestName(appId),
    };
    for (const std::string& entry : entries) {
        fs::path path = CaseInsensitivePath::resolve(steamApps, entry);
        // Entries that are already gone are skipped, so the deletion can be repeated after it was
        // interrupted.
        if (Files::existsOrIsLink(path))
            Files::removeAll(path);
    }
}

void SteamAdapter::requireValidIdentity(const std::string& appId, const std::string& installFolder) {
    // The test for an empty id is needed on its own, because a search for non-digits finds nothing
    // in an empty text. "480" passes, "480a" is refused.
    if (appId.empty() || appId.find_first_not_of("0123456789") != std::string::npos)
        throw GameSession::SessionError("Ungültige Steam-App-ID „" + appId + "“: erlaubt sind nur Ziffern");
    // Steam folder names hold blanks, so only what could leave "common" is refused.
    if (installFolder.empty() || installFolder == "." || installFolder == ".." ||
        installFolder.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        throw GameSession::SessionError("Ungültiger Installationsordner „" + installFolder +
                                        "“: erlaubt ist ein einzelner Ordnername");
}

}  // namespace klt
