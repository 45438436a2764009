/*
 * Binds a game's operations to callables, so that whoever holds the struct can start them without
 * knowing the item. Each callable keeps its own guarded pointer and tests it on every call,
 * because a button or dialog may outlive the game.
 */
#include "KaltrisApp/Screens/GameActions.h"

#include "KaltrisApp/Model/GameItem.h"

#include <QPointer>

namespace klt {

GameActions GameActions::of(GameItem& item) {
    // QPointer becomes null when its object is destroyed. The lambdas copy it; capturing the
    // reference instead would leave them with a dangling one.
    QPointer<GameItem> game(&item);
    return GameActions{
        .play =
            [game] {
                if (game)
                    game->play();
            },
        .setup =
            [game](const std::optional<ExternalLibrary>& target) {
                if (game)
                    game->setup(target);
            },
        .forceStop =
            [game] {
                if (game)
                    game->forceStop();
            },
        .openStore =
            [game] {
                if (game)
                    game->openStore();
            },
        .revealData =
            [game] {
                if (game)
                    game->revealData();
            },
        .move =
            [game](const std::optional<ExternalLibrary>& target) {
                if (game)
                    game->move(target);
            },
        .uninstall =
            [game](bool removeContainer) {
                if (game)
                    game->uninstall(removeContainer);
            },
        .measureDiskUsage =
            [game] {
                if (game)
                    game->refreshDiskUsage(true);
            },
    };
}

}  // namespace klt
