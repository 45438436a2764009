#pragma once

#include "KaltrisApp/Model/GamePhase.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>

namespace klt {

// What a card's badge shows for a phase: a symbol, a word or two, a colour.
// The phases' own texts (errors, library names …) are left to the game page.
struct StatusBadgeLook {
    QString symbol;
    QString text;
    QColor colour;
    bool operator==(const StatusBadgeLook&) const = default;
};

// `progress`: the store's download fraction; `activity`: the title of a
// running move or uninstall, shown in place of "Wird installiert".
StatusBadgeLook statusBadgeLook(const GamePhase::Phase& phase, std::optional<double> progress,
                                const std::optional<std::string>& activity);

}  // namespace klt
