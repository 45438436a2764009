/*
 * Chooses between Battle.net and Steam by store kind and turns each store's own findings into one
 * common InstallState. installState loads the library list and hands it to the helper for the
 * kind; both helpers answer through offline when the game's library is detached. Functions that
 * take a recipe let an unknown kind fall through to Steam, while those that take only the kind
 * give it no launcher process and a name built from its words.
 */
#include "RuntimeKit/Stores/Stores.h"

#include "KLTFoundation/Text.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/Steam.h"

namespace klt::Stores {

namespace {

// Bytes from 0x80 up count as word characters, so a multi-byte UTF-8 letter stays whole inside its
// word. The cast is needed because char may be signed, which would make those bytes negative.
bool isWordCharacter(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'';
}

// The length of the UTF-8 sequence that begins with the byte.
size_t sequenceLength(char lead) {
    auto byte = static_cast<unsigned char>(lead);
    // A stray continuation byte, below 0xc0, counts as one byte long; "ü" begins with 0xc3 and
    // gives 2.
    return byte < 0xc0 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
}

bool isLetterStart(char c) {
    return static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The word's first letter in upper case, the rest in lower case; digits and
// apostrophes before that letter stay as they are ("1st" → "1St").
std::string capitalizedWord(std::string_view word) {
    size_t letter = 0;
    while (letter < word.size() && !isLetterStart(word[letter]))
        ++letter;
    if (letter == word.size())
        return std::string(word);
    // The limit matters for a sequence cut off at the word's end: its lead byte promises more
    // bytes than are left, and substr would throw for a start beyond the size.
    size_t end = std::min(letter + sequenceLength(word[letter]), word.size());
    return std::string(word.substr(0, letter)) + Text::uppercased(word.substr(letter, end - letter)) +
           Text::lowercased(word.substr(end));
}

InstallState offline(const ExternalLibrary& library) {
    return {
        .installed = false, .progress = std::nullopt, .offlineLibrary = library.name, .externalLibrary = library.name};
}

InstallState battleNetState(const Recipe& recipe, const GameLayout& layout,
                            const std::vector<ExternalLibrary>& libraries) {
    BattleNetAdapter::InstallState state = BattleNetAdapter::installState(recipe, layout);
    std::optional<ExternalLibrary> library =
        state.gameDir ? BattleNetAdapter::externalLibrary(*state.gameDir, libraries) : std::nullopt;
    // Checked before the adapter's findings are used, so a detached library overrides whatever
    // installed and progress say. Without a game folder there is no library, and the findings pass
    // through.
    if (library && !library->isAvailable())
        return offline(*library);
    return {.installed = state.installed,
            .progress = state.progress,
            .offlineLibrary = std::nullopt,
            .externalLibrary = library ? std::optional(library->name) : std::nullopt};
}

InstallState steamState(const Recipe& recipe, const GameLayout& layout, const std::vector<ExternalLibrary>& libraries) {
    SteamInstallLocation location = SteamAdapter::location(recipe, layout, libraries);
    // Settled first, so the disk and progress queries below run only for a location that is not
    // offline.
    if (const auto* detached = std::get_if<SteamInstallLocation::ExternalOffline>(&location.value))
        return offline(detached->library);
    const auto* external = std::get_if<SteamInstallLocation::External>(&location.value);
    return {.installed = SteamAdapter::isInstalledOnDisk(recipe, location),
            .progress = SteamAdapter::downloadProgress(recipe, location),
            .offlineLibrary = std::nullopt,
            .externalLibrary = external ? std::optional(external->library.name) : std::nullopt};
}

}  // namespace

std::unique_ptr<StoreAdapter> adapter(const Recipe& recipe) {
    if (recipe.store.kind == StoreKind::battlenet)
        return std::make_unique<BattleNetAdapter>();
    return std::make_unique<SteamAdapter>();
}

std::optional<std::string> launcherProcess(std::string_view kind) {
    if (kind == StoreKind::steam)
        return "steam.exe";
    if (kind == StoreKind::battlenet)
        return BattleNetAdapter::process;
    return std::nullopt;
}

std::string displayName(std::string_view kind) {
    if (kind == StoreKind::steam)
        return "Steam";
    if (kind == StoreKind::battlenet)
        return "Battle.net";
    std::string result;
    // Each pass takes a whole word or one separator byte, so the loop advances on any input:
    // "ubisoft-connect" is read as "ubisoft", "-" and "connect" and gives "Ubisoft-Connect".
    for (size_t at = 0; at < kind.size();) {
        size_t end = at;
        while (end < kind.size() && isWordCharacter(kind[end]))
            ++end;
        if (end > at) {
            result += capitalizedWord(kind.substr(at, end - at));
            at = end;
        } else {
            result += kind[at++];
        }
    }
    return result;
}

std::vector<std::string> openCommand(const Recipe& recipe) {
    bool battleNet = recipe.store.kind == StoreKind::battlenet;
    std::vector<std::string> command{battleNet ? BattleNetAdapter::exe : SteamAdapter::exe};
    if (recipe.launch.storeArgs)
        command.insert(command.end(), recipe.launch.storeArgs->begin(), recipe.launch.storeArgs->end());
    // Tests for "not Battle.net" rather than for "steam", matching the choice of the executable
    // above, so an unknown kind gets Steam's path and Steam's URL together.
    if (!battleNet)
        command.push_back("steam://open/main");
    return command;
}

InstallState installState(const Recipe& recipe, const GameLayout& layout) {
    std::vector<ExternalLibrary> libraries = GameLibraries::load(layout.dataRoot());
    if (recipe.store.kind == StoreKind::battlenet)
        return battleNetState(recipe, layout, libraries);
    return steamState(recipe, layout, libraries);
}

}  // namespace klt::Stores
