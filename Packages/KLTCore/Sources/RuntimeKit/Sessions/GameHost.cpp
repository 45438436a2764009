/*
 * Builds the small app folder that stands for a game: prepare() picks an icon source, puts the
 * property list together in memory, creates the folders and then writes only what differs from the
 * disk. The other functions supply the names and paths it uses and write nothing themselves.
 */
#include "RuntimeKit/Sessions/GameHost.h"

#include "KLTFoundation/Text.h"
#include "Platform/AtomicFile.h"
#include "Platform/Files.h"
#include "Platform/Folders.h"
#include "RuntimeKit/Sessions/PropertyList.h"

#include <algorithm>
#include <optional>

namespace klt::GameHost {

namespace {

// The product's reverse-domain prefix of bundle identifiers.
constexpr const char* identifierPrefix = "app.kaltris";

// Both version keys carry the recipe's whole number as text, so version 3 gives "3" twice. The
// icon key is absent here, because prepare() adds it only when it has found an icon.
PropertyList::Dictionary infoDictionary(const Recipe& recipe) {
    std::string version = std::to_string(recipe.version);
    return {
        {"CFBundleName", recipe.title},
        {"CFBundleDisplayName", recipe.title},
        {"CFBundleIdentifier", std::string(identifierPrefix) + ".game." + recipe.id},
        {"CFBundleExecutable", exeName(recipe)},
        {"CFBundlePackageType", "APPL"},
        {"CFBundleShortVersionString", version},
        {"CFBundleVersion", version},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"NSPrincipalClass", "WineApplication"},
        {"NSHighResolutionCapable", true},
        {"LSApplicationCategoryType", "public.app-category.games"},
        {"LSSupportsGameMode", true},
        {"LSMinimumSystemVersion", "14.0"},
    };
}

// Copies the source over the bundle's icon unless both hold the same bytes;
// an unreadable file counts as absent, and a failed copy is left at that.
void refreshIcon(const std::filesystem::path& source, const std::filesystem::path& icon) {
    std::optional<std::string> wanted = Files::readText(source);
    // Two absent files compare equal as well, so nothing is done then.
    if (wanted == Files::readText(icon))
        return;
    try {
        // When the source cannot be read but the bundle has an icon, that old icon is removed
        // rather than kept.
        if (wanted)
            AtomicFile::write(icon, *wanted);
        else
            Files::remove(icon);
    } catch (const Error&) {
    }
}

}  // namespace

// A "/" would split the name into nested folders. "A/B: C" becomes "A-B- C.app".
std::filesystem::path bundleURL(const Recipe& recipe, const GameLayout& layout) {
    std::string name = recipe.title;
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), ':', '-');
    return layout.root() / "GameHost" / (name + ".app");
}

// "Game/bin/app.exe" gives "app.exe", while "bin\app.exe" comes back whole. A text of nothing but
// slashes has no pieces and is returned unchanged.
std::string exeName(const Recipe& recipe) {
    std::vector<std::string_view> pieces = Text::nonEmptyPieces(recipe.store.executable, '/');
    return pieces.empty() ? recipe.store.executable : std::string(pieces.back());
}

std::vector<std::filesystem::path> iconSources(const Recipe& recipe) {
    std::vector<std::filesystem::path> sources{DataRoot::standard().catalogCache() / "games" / recipe.id /
                                               std::to_string(recipe.version) / "icon.icns"};
    // The program's folder may be unknown; the catalog icon is then the only candidate.
    if (std::optional<std::filesystem::path> program = Folders::programFolder())
        sources.push_back(*program / "AppIcon.icns");
    return sources;
}

std::filesystem::path prepare(const Recipe& recipe, const GameLayout& layout) {
    std::filesystem::path bundle = bundleURL(recipe, layout);
    std::vector<std::filesystem::path> sources = iconSources(recipe);
    auto source = std::find_if(sources.begin(), sources.end(), [](const auto& path) { return Files::exists(path); });

    PropertyList::Dictionary info = infoDictionary(recipe);
    // Must happen before the serialization below, or the property list would not mention the icon.
    if (source != sources.end())
        info["CFBundleIconFile"] = "GameIcon";
    // Serialized first, so that a title it refuses leaves no folder behind.
    std::string plist = PropertyList::xml(info);

    Files::createDirectories(bundle / "Contents/MacOS");
    Files::createDirectories(bundle / "Contents/Resources");
    if (source != sources.end())
        refreshIcon(*source, bundle / "Contents/Resources/GameIcon.icns");
    std::filesystem::path infoFile = bundle / "Contents/Info.plist";
    // A missing file reads as nothing, which differs from any text, so the first run writes it
    // too.
    if (Files::readText(infoFile) != plist)
        AtomicFile::write(infoFile, plist);
    return bundle;
}

}  // namespace klt::GameHost
