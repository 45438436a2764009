/*
 * Decides whether a game's folder may be moved or deleted and works out its place on an external
 * library. requireOwnFolder() judges the folder first by where it lies on drive C: and then, if it
 * is a link into a known library, by where it leads; both tests must pass.
 */
#include "RuntimeKit/Sessions/BattleNetGameFolder.h"

#include "KLTFoundation/Text.h"
#include "Platform/Files.h"
#include "Platform/PathResolution.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Stores/GameLibraries.h"

#include <algorithm>
#include <array>

namespace klt::BattleNetGameFolder {

namespace fs = std::filesystem;

namespace {

// Folders of drive C: that hold more than one program.
constexpr std::array systemFolders{"Program Files (x86)", "Program Files", "ProgramData", "users", "windows"};

bool isStrictlyBelow(const fs::path& path, const fs::path& root) {
    return PathResolution::isWithin(path, root) && path != root;
}

// Only a direct child of drive C: can match: "windows" and "Windows" do, as case is ignored, but
// "Program Files/Game" has two parts and does not.
bool isSystemFolder(const fs::path& where, const fs::path& driveC) {
    fs::path relative = where.lexically_relative(driveC);
    return std::distance(relative.begin(), relative.end()) == 1 &&
           std::any_of(systemFolders.begin(), systemFolders.end(),
                       [&](const char* name) { return Text::equalsIgnoringCase(relative.string(), name); });
}

}  // namespace

// The last name is not followed, so a link in the container counts as inside even when the game
// itself lies on a library.
bool isInsideContainer(const fs::path& gameDir, const GameLayout& layout) {
    return isStrictlyBelow(PathResolution::location(gameDir), PathResolution::resolved(layout.root()));
}

void requireOwnFolder(const fs::path& gameDir, const GameLayout& layout,
                      const std::vector<ExternalLibrary>& libraries) {
    fs::path where = PathResolution::location(gameDir);
    fs::path driveC = PathResolution::resolved(layout.driveC());
    bool own = isStrictlyBelow(where, driveC) && !isSystemFolder(where, driveC);
    // A plain folder, or a link for which no library is found, is judged by its place alone. For a
    // library link the destination must lie below "Battle.net"; that folder itself is refused,
    // since it can hold other games too.
    if (own && Files::linkTarget(gameDir))
        if (std::optional<ExternalLibrary> library = GameLibraries::libraryBehindLink(gameDir, libraries))
            own = isStrictlyBelow(PathResolution::resolved(gameDir),
                                  PathResolution::resolved(library->root() / "Battle.net"));
    if (!own)
        throw GameSession::SessionError("Der Spielordner " + gameDir.string() +
                                        " ist ein Laufwerk, ein Systemordner oder die Bibliothek und wird weder "
                                        "verschoben noch gelöscht");
}

// Only computes the path; nothing is checked or created here.
fs::path destination(const ExternalLibrary& library, const Recipe& recipe, const fs::path& gameDir) {
    return library.root() / "Battle.net" / recipe.id / PathResolution::standardized(gameDir).filename();
}

}  // namespace klt::BattleNetGameFolder
