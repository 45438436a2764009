#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RecipeEngine/Action.h"

#include <filesystem>
#include <string>
#include <vector>

// Makes the system's copies of the Windows core fonts visible to a game's
// prefix: symbolic links in drive_c/windows/Fonts and the registry values
// that announce them. Nothing is copied; fonts the system lacks are skipped.
namespace klt::WindowsFonts {

// One row of the font table.
struct Font {
    // The Windows file name in windows/Fonts, also the registry value.
    std::string file;
    // The registry name; " (TrueType)" is appended for the value's name.
    std::string name;
    // The file name in the system's font folder.
    std::string system;

    bool operator==(const Font&) const = default;
};

// The system's font folder; every caller passes it as fontFolder.
std::filesystem::path systemFonts();

// The table's rows whose file exists in fontFolder (links followed), in table order.
std::vector<Font> available(const std::filesystem::path& fontFolder);

// Links each available font into the prefix's windows/Fonts, which is created.
// Only where nothing at all is in the way (not even a dangling link) is a link
// made; existing entries are never replaced.
void link(const GameLayout& layout, const std::filesystem::path& fontFolder);

// One value under HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts per
// available font, in table order.
std::vector<Action::RegistryEntry> registry(const std::filesystem::path& fontFolder);

}  // namespace klt::WindowsFonts
