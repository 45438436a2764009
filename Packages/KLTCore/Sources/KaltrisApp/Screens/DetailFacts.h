#pragma once

#include "KaltrisApp/Model/GamePhase.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace klt {

// What the detail page's rules need to know of one game, copied from its item
// so that the rules are plain functions of values.
struct DetailFacts {
    GamePhase::Phase phase{};
    QString title;  // the recipe's title
    QString storeKind;  // "steam", "battlenet", …
    QString storeName;  // "Steam", "Battle.net", …
    std::optional<QString> storageName;  // the external library holding the files
    std::optional<double> downloadProgress;
    std::optional<std::int64_t> sizeBytes;  // the size shown for the game files
    bool sizeApproximate = false;
    std::optional<std::int64_t> containerBytes;
    bool canMove = false;
};

// One registered external library as the dialogs and the menu offer it.
struct LibraryChoice {
    QString name;
    bool available = false;
    std::optional<std::int64_t> freeBytes;  // read only while available
};

}  // namespace klt
