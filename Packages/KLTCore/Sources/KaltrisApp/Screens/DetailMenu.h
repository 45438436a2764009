#pragma once

#include "KaltrisApp/Screens/DetailFacts.h"

#include <QString>

#include <vector>

namespace klt {

// One entry of the detail page's "⋯" menu, rebuilt from the game's state each
// time the menu opens.
struct MenuEntry {
    enum class Kind {
        divider,
        openStore,
        revealData,
        showLog,
        moveToMac,
        moveToNewDrive,  // picks and registers a folder first
        moveToLibrary,  // `library` is the index into the offered libraries
        runSetup,
        forceStop,
        uninstall,
    };

    Kind kind = Kind::divider;
    QString text;
    bool enabled = true;
    bool destructive = false;
    int library = -1;

    bool operator==(const MenuEntry&) const = default;
};

std::vector<MenuEntry> detailMenu(const DetailFacts& facts, const std::vector<LibraryChoice>& libraries);

}  // namespace klt
