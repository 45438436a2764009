#pragma once

#include "KaltrisApp/Screens/DetailFacts.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace klt {

// One button of a confirmation dialog of the detail page.
struct DialogButton {
    enum class Role { normal, destructive, cancel };
    enum class Action { cancel, setupOnMac, setupOnLibrary, move, uninstallGameFiles, uninstallContainer };

    QString text;
    Role role = Role::normal;
    Action action = Action::cancel;
    bool enabled = true;
    int library = -1;  // for setupOnLibrary: the index into the offered libraries

    bool operator==(const DialogButton&) const = default;
};

// The texts and buttons of one dialog; an empty message shows none.
struct DialogTexts {
    QString title;
    QString message;
    std::vector<DialogButton> buttons;

    bool operator==(const DialogTexts&) const = default;
};

// Where a move sends the game files: a library, or back to this computer.
struct MoveTarget {
    std::optional<LibraryChoice> library;
};

namespace DetailDialogs {

// "Wo soll … installiert werden?", with the free space of each place.
DialogTexts installChoice(const DetailFacts& facts, std::optional<std::int64_t> macFreeBytes,
                          const std::vector<LibraryChoice>& libraries);

// The free space the move message names: a library's own, never this
// computer's in its stead; the data root's volume for a move back.
std::optional<std::int64_t> moveFreeBytes(const MoveTarget& target, std::optional<std::int64_t> macFreeBytes);

// Title, message and buttons of the move confirmation; the free space is left
// out, lead-in and all, when it is unknown.
DialogTexts move(const DetailFacts& facts, const MoveTarget& target, std::optional<std::int64_t> freeBytes);

// Whether the uninstall dialog offers to delete only the game files.
bool offersGameFiles(const DetailFacts& facts);

DialogTexts uninstall(const DetailFacts& facts);

// The alert of a folder that cannot become the external library.
DialogTexts libraryError(const QString& message);

}  // namespace DetailDialogs

}  // namespace klt
