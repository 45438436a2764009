/*
 * Matches a fixed table of Windows fonts against a system folder and turns the hits into links in
 * the prefix and registry entries. link() and registry() both go through available(), so with the
 * same, unchanged folder they cover the same fonts, and each registry entry names the file that
 * link() looks after. The registry entries are only returned; writing them is left to the caller.
 */
#include "RuntimeKit/Provisioning/WindowsFonts.h"

#include "Platform/Files.h"
#include "Platform/SystemFonts.h"

#include <array>
#include <utility>

namespace fs = std::filesystem;

namespace klt::WindowsFonts {

namespace {

// Windows file name and registry name of each core font.
const std::array<std::pair<const char*, const char*>, 33> table{{
    {"arial.ttf", "Arial"},
    {"arialbd.ttf", "Arial Bold"},
    {"ariali.ttf", "Arial Italic"},
    {"arialbi.ttf", "Arial Bold Italic"},
    {"ariblk.ttf", "Arial Black"},
    {"times.ttf", "Times New Roman"},
    {"timesbd.ttf", "Times New Roman Bold"},
    {"timesi.ttf", "Times New Roman Italic"},
    {"timesbi.ttf", "Times New Roman Bold Italic"},
    {"cour.ttf", "Courier New"},
    {"courbd.ttf", "Courier New Bold"},
    {"couri.ttf", "Courier New Italic"},
    {"courbi.ttf", "Courier New Bold Italic"},
    {"verdana.ttf", "Verdana"},
    {"verdanab.ttf", "Verdana Bold"},
    {"verdanai.ttf", "Verdana Italic"},
    {"verdanaz.ttf", "Verdana Bold Italic"},
    {"georgia.ttf", "Georgia"},
    {"georgiab.ttf", "Georgia Bold"},
    {"georgiai.ttf", "Georgia Italic"},
    {"georgiaz.ttf", "Georgia Bold Italic"},
    {"tahoma.ttf", "Tahoma"},
    {"tahomabd.ttf", "Tahoma Bold"},
    {"trebuc.ttf", "Trebuchet MS"},
    {"trebucbd.ttf", "Trebuchet MS Bold"},
    {"trebucit.ttf", "Trebuchet MS Italic"},
    {"trebucbi.ttf", "Trebuchet MS Bold Italic"},
    {"comic.ttf", "Comic Sans MS"},
    {"comicbd.ttf", "Comic Sans MS Bold"},
    {"impact.ttf", "Impact"},
    {"micross.ttf", "Microsoft Sans Serif"},
    {"webdings.ttf", "Webdings"},
    {"wingding.ttf", "Wingdings"},
}};

}  // namespace

fs::path systemFonts() {
    return SystemFonts::folder();
}

std::vector<Font> available(const fs::path& fontFolder) {
    std::vector<Font> fonts;
    for (const auto& [file, name] : table) {
        // A font has two file names: the Windows one from the table and the system's, derived from
        // the registry name. Presence is tested under the system's name.
        Font font{file, name, SystemFonts::fileName(name)};
        if (Files::exists(fontFolder / font.system))
            fonts.push_back(std::move(font));
    }
    return fonts;
}

// Can be run again on the same prefix: links from an earlier run count as existing entries and are
// skipped, as are fonts that a game has installed itself.
void link(const GameLayout& layout, const fs::path& fontFolder) {
    fs::path folder = layout.driveC() / "windows" / "Fonts";
    Files::createDirectories(folder);
    for (const Font& font : available(fontFolder)) {
        // The link bears the Windows name and points to the system's name. fontFolder should be
        // absolute, since a relative link destination is read from the folder that holds the link.
        fs::path link = folder / font.file;
        // Anything there, a dangling link included, stays as it is.
        if (!Files::existsOrIsLink(link))
            Files::createSymlink(fontFolder / font.system, link);
    }
}

std::vector<Action::RegistryEntry> registry(const fs::path& fontFolder) {
    std::vector<Action::RegistryEntry> entries;
    // The row "arialbd.ttf", "Arial Bold" becomes a value named "Arial Bold (TrueType)" with the
    // text "arialbd.ttf". The bare file name fits because link() places the fonts in
    // windows/Fonts.
    for (const Font& font : available(fontFolder))
        entries.push_back({.key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                           .name = font.name + " (TrueType)",
                           .type = "sz",
                           .value = JSONValue::string(font.file)});
    return entries;
}

}  // namespace klt::WindowsFonts
