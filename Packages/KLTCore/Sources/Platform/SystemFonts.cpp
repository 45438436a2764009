/*
 * Builds a font's location from text alone; neither function checks that the folder or the file
 * exists.
 */
#include "Platform/SystemFonts.h"

#include <algorithm>

namespace klt::SystemFonts {

std::filesystem::path folder() {
    return "/usr/share/fonts/truetype/msttcorefonts";
}

std::string fileName(std::string_view fontName) {
    std::string name(fontName);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name + ".ttf";
}

}  // namespace klt::SystemFonts
