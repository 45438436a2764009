#pragma once

#include "RuntimeKit/Stores/ExternalLibrary.h"

#include <functional>
#include <optional>

namespace klt {

class GameItem;

// The operations of a game that the detail page's controls start. The page
// calls nothing else; tests hand it recorders.
struct GameActions {
    std::function<void()> play;
    std::function<void(const std::optional<ExternalLibrary>& target)> setup;
    std::function<void()> forceStop;
    std::function<void()> openStore;
    std::function<void()> revealData;
    std::function<void(const std::optional<ExternalLibrary>& target)> move;
    std::function<void(bool removeContainer)> uninstall;
    // Measures the game's files and container now, off the main thread.
    std::function<void()> measureDiskUsage;

    // The item's own operations; each does nothing once the item is gone.
    static GameActions of(GameItem& item);
};

}  // namespace klt
