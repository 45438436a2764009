/*
 * Tells whether a registered library's drive is really present, asks for its free space only when
 * it is, and converts the record to and from JSON, refusing a drive letter that is out of range.
 */
#include "RuntimeKit/Stores/ExternalLibrary.h"

#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/Text.h"
#include "RuntimeKit/Stores/GameLibraries.h"

namespace klt {

namespace fs = std::filesystem;

std::string ExternalLibrary::windowsSteamLibrary() const {
    return Text::uppercased(drive) + ":\\SteamLibrary";
}

bool ExternalLibrary::isAvailable(const Volumes& volumes) const {
    std::error_code error;
    if (!fs::is_directory(path, error))
        return false;
    if (!volumeUUID)
        return true;
    // A folder at the path is not proof enough, since another volume can be mounted in the same
    // place. A volume that now reports no UUID counts as absent too.
    std::optional<std::string> mounted = volumes.uuid(path);
    return mounted && *mounted == *volumeUUID;
}

std::optional<int64_t> ExternalLibrary::freeBytes(const Volumes& volumes) const {
    if (!isAvailable(volumes))
        return std::nullopt;
    return GameLibraries::freeBytes(root());
}

void decode(const JSONValue& json, ExternalLibrary& out) {
    JSONDecoding::Object object(json);
    object.required("id", out.id);
    object.required("name", out.name);
    object.required("path", out.path);
    object.optional("volumeUUID", out.volumeUUID);
    object.required("drive", out.drive);
    // The letter names a link in every prefix.
    if (out.drive.size() != 1 || out.drive[0] < 'a' || out.drive[0] > 'z') {
        // Reached for "D", "d:" or an empty string, for example. The key is added so that the
        // error tells where the bad value sits.
        DecodingError error = DecodingError::dataCorrupted("Ungültiger Laufwerksbuchstabe „" + out.drive + "“");
        error.prependKey("drive");
        throw error;
    }
}

JSONValue encode(const ExternalLibrary& library) {
    JSONEncoding::Object object;
    object.add("id", library.id);
    object.add("name", library.name);
    object.add("path", library.path);
    object.add("volumeUUID", library.volumeUUID);
    object.add("drive", library.drive);
    return object.take();
}

}  // namespace klt
