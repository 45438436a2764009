/*
 * Keeps the list of external libraries and ties it to the prefixes. Adding checks the chosen
 * folder, prepares it for Steam and saves the record; linking then makes each prefix's drive
 * letter point at the recorded path, and removing takes those links away before the record goes.
 * Links are recognised by comparing their text with that path, so the stored path and the link
 * text have to stay identical. The note of which library a game uses is separate and is written on
 * a best-effort basis.
 */
#include "RuntimeKit/Stores/GameLibraries.h"

#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/Text.h"
#include "Platform/AtomicFile.h"
#include "Platform/Files.h"
#include "Platform/PathResolution.h"
#include "Platform/UUID.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"

#include <algorithm>

namespace klt {

namespace fs = std::filesystem;

namespace {

fs::path driveLink(const GameLayout& layout, const ExternalLibrary& library) {
    return layout.prefix() / "dosdevices" / (library.drive + ":");
}

// Gives the link's own text without following it further; nothing when there is no link.
std::optional<std::string> linkTarget(const fs::path& link) {
    std::optional<fs::path> target = Files::linkTarget(link);
    return target ? std::optional(target->string()) : std::nullopt;
}

}  // namespace

namespace GameLibraries {

std::vector<ExternalLibrary> load(const DataRoot& dataRoot) {
    std::optional<std::string> text = Files::readDocumentText(dataRoot.url() / "libraries.json");
    if (!text)
        return {};
    try {
        // The list is decoded as a whole, so one entry that raises an Error makes the result empty
        // rather than shorter.
        return JSONCoding::decode<std::vector<ExternalLibrary>>(*text);
    } catch (const Error&) {
        return {};
    }
}

void save(const std::vector<ExternalLibrary>& libraries, const DataRoot& dataRoot) {
    Files::createDirectories(dataRoot.url());
    AtomicFile::write(dataRoot.url() / "libraries.json",
                      JSONCoding::encode(libraries, {.prettyPrinted = true, .sortedKeys = true}));
}

ExternalLibrary add(const fs::path& folder, const DataRoot& dataRoot, bool allowInternal, const Volumes& volumes) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw LibraryError(folder.string() + " gibt es nicht");

    // An unknown file system becomes "?", which goes through the same suitability check and shows
    // up in the message.
    std::string type = volumes.fileSystemType(folder).value_or("?");
    if (!Volumes::isSuitableForGames(type))
        throw LibraryError("„" + folder.string() + "“ ist als " + type +
                           " formatiert. Für Spiele unter Wine bitte als ext4, Btrfs oder XFS formatieren "
                           "(Laufwerksverwaltung).");

    if (!allowInternal && volumes.isOnHomeDevice(folder))
        throw LibraryError("„" + folder.string() +
                           "“ liegt auf dem internen Laufwerk. Bitte einen Ordner auf der externen SSD wählen.");

    fs::path chosen = PathResolution::standardized(fs::absolute(folder, error));
    // Choosing "/mnt/ssd" gives "/mnt/ssd/Kaltris", and choosing "/mnt/ssd/Kaltris" keeps it, so
    // both choices lead to the same record.
    fs::path libraryFolder = chosen.filename() == "Kaltris" ? chosen : chosen / "Kaltris";

    std::vector<ExternalLibrary> libraries = load(dataRoot);
    for (const ExternalLibrary& library : libraries)
        if (PathResolution::standardized(library.path) == PathResolution::standardized(libraryFolder))
            return library;
    // Comes after the search for the same folder, so adding that one again succeeds while a second
    // one is refused. With one library at most, the fixed letter "d" below cannot clash.
    if (!libraries.empty())
        throw LibraryError("Es gibt schon einen externen Speicherort („" + libraries.front().name +
                           "“). Bitte erst entfernen.");

    ExternalLibrary library;
    library.volumeUUID = volumes.uuid(folder);
    // A volume UUID starting "1A2B3C4D-" gives "ext-1a2b3c4d". Without one the id comes from a new
    // UUID, and volumeUUID stays empty, so availability then rests on the folder alone.
    library.id = "ext-" + Text::lowercased((library.volumeUUID ? *library.volumeUUID : UUID::make()).substr(0, 8));
    library.name = volumes.name(folder).value_or(chosen.filename().string());
    library.path = libraryFolder.string();
    library.drive = "d";

    // The folders and the marker come before the list is saved: if creating them throws, no
    // library is registered.
    Files::createDirectories(library.steamApps());
    fs::path marker = library.steamLibrary() / "libraryfolder.vdf";
    // An existing marker is kept, and with it the content id the library already has.
    if (!fs::exists(marker, error))
        AtomicFile::write(marker, "\"libraryfolder\"\n{\n\t\"contentid\"\t\t\"" + SteamLibraryFolders::newContentID() +
                                      "\"\n\t\"label\"\t\t\"\"\n}\n");

    libraries.push_back(library);
    save(libraries, dataRoot);
    return library;
}

void remove(const std::string& id, const DataRoot& dataRoot) {
    std::vector<ExternalLibrary> libraries = load(dataRoot);
    auto found = std::find_if(libraries.begin(), libraries.end(), [&](const auto& l) { return l.id == id; });
    if (found == libraries.end())
        return;
    const ExternalLibrary library = *found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dataRoot.url() / "Games", error)) {
        fs::path link = driveLink(GameLayout(entry.path()), library);
        // A link under the same letter that leads elsewhere is left alone.
        if (linkTarget(link) == library.path)
            fs::remove(link, error);
    }
    // The record goes after the links, so a throw before the save leaves the library registered
    // and the removal can be repeated.
    std::erase_if(libraries, [&](const ExternalLibrary& l) { return l.id == id; });
    save(libraries, dataRoot);
}

std::optional<int64_t> freeBytes(const fs::path& folder) {
    return Volumes::freeBytes(folder);
}

std::optional<std::string> rememberedLibrary(const GameLayout& layout) {
    std::optional<std::string> text = Files::readDocumentText(layout.root() / "storage.json");
    if (!text)
        return std::nullopt;
    try {
        auto members = JSONCoding::decode<std::map<std::string, std::string>>(*text);
        if (auto found = members.find("library"); found != members.end())
            return found->second;
    } catch (const Error&) {
    }
    return std::nullopt;
}

void remember(const std::optional<std::string>& id, const GameLayout& layout) {
    std::optional<std::string> recorded = rememberedLibrary(layout);
    std::error_code error;
    if (!id) {
        if (recorded)
            fs::remove(layout.root() / "storage.json", error);
        return;
    }
    // Nothing is written when the id is unchanged, or when the game has no container folder yet;
    // the note does not create one.
    if (id == recorded || !fs::is_directory(layout.root(), error))
        return;
    try {
        JSONValue document = JSONValue::object({{"library", JSONValue::string(*id)}});
        AtomicFile::write(layout.root() / "storage.json", JSONCoding::write(document));
    } catch (const Error&) {
    }
}

void linkDrives(const GameLayout& layout, const std::vector<ExternalLibrary>& libraries) {
    std::error_code error;
    if (!fs::is_directory(layout.prefix() / "dosdevices", error))
        return;
    for (const ExternalLibrary& library : libraries) {
        fs::path link = driveLink(layout, library);
        // A link with the right text stays, and one with other text is replaced. A real file or
        // folder under that name is left untouched, and only a free name gets a new link without a
        // removal.
        if (std::optional<std::string> target = linkTarget(link)) {
            if (*target == library.path)
                continue;
            Files::remove(link);
        } else if (Files::existsOrIsLink(link)) {
            continue;
        }
        Files::createSymlink(library.path, link);
    }
}

std::vector<Action::RegistryEntry> registryEntries(const std::vector<ExternalLibrary>& libraries) {
    std::vector<Action::RegistryEntry> entries;
    for (const ExternalLibrary& library : libraries)
        entries.push_back(
            {"HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives", library.drive + ":", "sz", JSONValue::string("hd")});
    return entries;
}

std::optional<ExternalLibrary> libraryBehindLink(const fs::path& gameDir,
                                                 const std::vector<ExternalLibrary>& libraries) {
    std::optional<std::string> target = linkTarget(gameDir);
    if (!target)
        return std::nullopt;
    for (const ExternalLibrary& library : libraries)
        if (*target == library.path || target->starts_with(library.path + "/"))
            return library;
    return std::nullopt;
}

}  // namespace GameLibraries

}  // namespace klt
