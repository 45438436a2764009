#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/JSONValue.h"
#include "Platform/Error.h"
#include "Platform/Volumes.h"
#include "RecipeEngine/Action.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace klt {

// The registered folder on the external game drive; every prefix sees it as D:.
struct ExternalLibrary {
    std::string id;  // "ext-" + 8 characters of the volume UUID
    std::string name;  // volume name, else the chosen folder's name
    std::string path;  // the "Kaltris" folder on the drive
    std::optional<std::string> volumeUUID;  // as the drive had it when added
    std::string drive;  // one lower-case letter, "d"

    std::filesystem::path root() const { return path; }
    std::filesystem::path steamLibrary() const { return root() / "SteamLibrary"; }
    std::filesystem::path steamApps() const { return steamLibrary() / "steamapps"; }
    // "D:\SteamLibrary"
    std::string windowsSteamLibrary() const;

    // The folder exists and, when a UUID was recorded, the mounted volume has it.
    bool isAvailable(const Volumes& volumes = Volumes::system()) const;
    // Nothing while the library is not available.
    std::optional<int64_t> freeBytes(const Volumes& volumes = Volumes::system()) const;

    bool operator==(const ExternalLibrary&) const = default;
};

void decode(const JSONValue& json, ExternalLibrary& out);
JSONValue encode(const ExternalLibrary& library);

}  // namespace klt
