#pragma once

#include "Platform/Error.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

struct ExternalLibrary;

// Steam's VDF text: the reader, the library-folder list and stub app manifests.
namespace SteamLibraryFolders {

struct Node {
    std::string key;
    std::optional<std::string> value;  // absent for a block
    std::vector<Node> children;

    bool operator==(const Node&) const = default;
};

// The top-level entries. Never fails; malformed text gives what the rules
// yield, and blocks nested deeper than 64 levels end the reading.
std::vector<Node> parse(std::string_view text);

// The value of the first entry, depth-first, whose key equals `name` ignoring case.
std::optional<std::string> value(std::string_view name, std::string_view text);

// Lower-cased library path → app ids listed under it.
std::map<std::string, std::set<std::string>> apps(std::string_view libraryFoldersText);

// Steam's list of library folders without a "libraryfolders" block to add to.
struct FormatError : Error {
    using Error::Error;
};

// The text with a new entry for the Windows path at the end of its first
// top-level "libraryfolders" block, or nothing when already listed there; a
// blank text gives a new list. Throws FormatError when no such block is closed.
std::optional<std::string> registerFolder(std::string_view windowsPath, std::string_view contentID,
                                          std::string_view libraryFoldersText);

// Registers the library's Steam library in "steamapps/" and "config/libraryfolders.vdf"
// below the Steam folder. True when a file was changed; missing files are not created.
// A FormatError of either file names it and leaves both unchanged.
bool ensureRegistered(const ExternalLibrary& library, const std::filesystem::path& steamRoot);

// Whether "steamapps/libraryfolders.vdf" below the Steam folder lists the library.
bool isRegistered(const ExternalLibrary& library, const std::filesystem::path& steamRoot);

// A minimal "AppState" manifest; values are escaped so that they cannot add keys.
std::string stubManifest(std::string_view appId, std::string_view name, std::string_view installFolder);

// A random content id in [10^15, 2^63).
std::string newContentID();

// For Steam's line-wise files: the pieces of a line between its double quotation marks.
std::vector<std::string_view> quoteSeparated(std::string_view line);

}  // namespace SteamLibraryFolders

}  // namespace klt
