#pragma once

#include "KLTFoundation/Date.h"
#include "KaltrisApp/Model/GamePhase.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Which game's prefix "Steam öffnen" shows the Steam client in.
namespace klt::SteamChoice {

struct Game {
    GamePhase::Phase phase;
    std::string storeKind;
    bool usesStandardDPI = true;
    std::optional<Date> lastSessionStart;  // nothing for a game never played
};

// Steam games past their setup count. The first of them whose prefix runs
// Steam is taken when it is running or keeps the standard DPI; otherwise the
// standard-DPI game with the newest session, else the newest of all (earlier
// games win ties). `steamRuns(i)` is asked in list order until one says yes.
std::optional<std::size_t> choose(const std::vector<Game>& games, const std::function<bool(std::size_t)>& steamRuns);

}  // namespace klt::SteamChoice
