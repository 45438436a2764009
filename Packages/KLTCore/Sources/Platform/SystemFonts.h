#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Where this system keeps its copies of the Windows core fonts.
namespace klt::SystemFonts {

// The folder of the Windows core fonts: /usr/share/fonts/truetype/msttcorefonts.
std::filesystem::path folder();

// A font's file in that folder: its name with spaces as "_" and ".ttf"
// ("Times New Roman" gives "Times_New_Roman.ttf").
std::string fileName(std::string_view fontName);

}  // namespace klt::SystemFonts
