#pragma once

#include "KaltrisApp/Screens/DetailFacts.h"

#include <QString>

namespace klt {

// What the primary button of the detail page shows and does in a phase.
struct PrimaryButtonSpec {
    enum class Look { statusLabel, busyView, actionButton };
    enum class Tint { none, orange, blue, green };
    enum class Action { none, install, play };

    QString text;
    QString symbol;  // empty for the busy view
    Look look = Look::statusLabel;
    Tint tint = Tint::none;
    Action action = Action::none;
    bool isDefault = false;  // Return presses it
    bool largeText = false;  // the title-2 style of "Läuft"

    bool operator==(const PrimaryButtonSpec&) const = default;
};

PrimaryButtonSpec primaryButton(const GamePhase::Phase& phase);

// "Installieren" asks where only for a Steam game while a library is registered.
bool installAsksForTarget(const QString& storeKind, bool librariesRegistered);

}  // namespace klt
