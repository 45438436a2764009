#pragma once

#include <filesystem>
#include <string>

namespace klt {

// A Wine engine on disk: an installed engine or a game's composed runtime,
// which keeps the reference of the engine it was built from.
struct EngineInstall {
    // The engine's catalog reference: id, "@", version.
    std::string ref{};
    // The folder that holds bin/wine and bin/wineserver.
    std::filesystem::path root{};

    std::filesystem::path wine() const { return root / "bin/wine"; }
    std::filesystem::path wineserver() const { return root / "bin/wineserver"; }
    std::filesystem::path lib() const { return root / "lib"; }
    // The engine's Wine module folder, the last entry of WINEDLLPATH.
    std::filesystem::path wineLib() const { return root / "lib/wine"; }

    bool operator==(const EngineInstall&) const = default;
};

}  // namespace klt
