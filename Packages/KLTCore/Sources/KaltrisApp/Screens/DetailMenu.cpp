/*
 * Builds the entries of a game's "⋯" menu as plain values, from a snapshot of facts and the
 * libraries on offer, without touching a widget or the model. The order is fixed; moving and
 * uninstalling join it only in phases that permit them. The caller turns the entries into actions
 * and acts on their kind and, for a library, on its index.
 */
#include "KaltrisApp/Screens/DetailMenu.h"

namespace klt {

namespace {

using Kind = MenuEntry::Kind;

MenuEntry entry(Kind kind, QString text) {
    return MenuEntry{kind, std::move(text), true, false, -1};
}

bool isFailedOrReady(const GamePhase::Phase& phase) {
    return std::holds_alternative<GamePhase::Failed>(phase) || std::holds_alternative<GamePhase::Ready>(phase);
}

// The three forms exclude each other: a game with a storage name is offered just the way back to
// this computer, otherwise there is one entry per library, or the folder picker when none is
// registered.
void addMoveEntries(const DetailFacts& facts, const std::vector<LibraryChoice>& libraries,
                    std::vector<MenuEntry>& menu) {
    if (!facts.canMove || !isFailedOrReady(facts.phase)) {
        return;
    }
    if (facts.storageName) {
        menu.push_back(entry(Kind::moveToMac, QStringLiteral("Auf diesen Computer verschieben …")));
        return;
    }
    if (libraries.empty()) {
        menu.push_back(entry(Kind::moveToNewDrive, QStringLiteral("Auf externes Laufwerk verschieben …")));
        return;
    }
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        MenuEntry move =
            entry(Kind::moveToLibrary, QStringLiteral("Auf „") + libraries[i].name + QStringLiteral("“ verschieben …"));
        // A library that is not available stays listed, greyed out, instead of vanishing.
        move.enabled = libraries[i].available;
        // The position in the passed vector, so the second library gives 1 even when the first is
        // disabled.
        move.library = static_cast<int>(i);
        menu.push_back(move);
    }
}

bool offersUninstall(const GamePhase::Phase& phase) {
    return isFailedOrReady(phase) || std::holds_alternative<GamePhase::LibraryOffline>(phase) ||
           std::holds_alternative<GamePhase::NotInstalled>(phase);
}

}  // namespace

std::vector<MenuEntry> detailMenu(const DetailFacts& facts, const std::vector<LibraryChoice>& libraries) {
    std::vector<MenuEntry> menu;
    menu.push_back(entry(Kind::openStore, facts.storeName + QStringLiteral(" öffnen")));
    // The platform's file manager stands where the product names the Finder.
    menu.push_back(entry(Kind::revealData, QStringLiteral("Spieldaten im Dateimanager zeigen")));
    menu.push_back(entry(Kind::showLog, QStringLiteral("Protokoll anzeigen")));
    menu.push_back(entry(Kind::divider, {}));
    addMoveEntries(facts, libraries, menu);
    menu.push_back(entry(Kind::runSetup, QStringLiteral("Installation erneut ausführen")));
    MenuEntry forceStop = entry(Kind::forceStop, QStringLiteral("Beenden erzwingen"));
    forceStop.destructive = true;
    menu.push_back(forceStop);
    if (offersUninstall(facts.phase)) {
        menu.push_back(entry(Kind::divider, {}));
        MenuEntry uninstall = entry(Kind::uninstall, QStringLiteral("Spiel deinstallieren …"));
        uninstall.destructive = true;
        menu.push_back(uninstall);
    }
    return menu;
}

}  // namespace klt
