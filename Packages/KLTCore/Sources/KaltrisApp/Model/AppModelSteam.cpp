// "Steam öffnen": the Steam client in the prefix of one chosen Steam game.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/SteamChoice.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"

namespace klt {

// Describes the games to SteamChoice::choose in the order of games_, so the index it returns names
// the same item here. Without a choice nothing opens.
void AppModel::openSteam() {
    std::vector<SteamChoice::Game> games;
    for (const GameItem* item : games_) {
        std::optional<Date> start;
        if (item->lastSession())
            start = item->lastSession()->start;
        games.push_back({item->phase(), item->recipe().store.kind, item->usesStandardDPI(), start});
    }
    const QList<GameItem*> items = games_;
    // The predicate looks for steam.exe in that game's own prefix.
    std::optional<std::size_t> chosen = SteamChoice::choose(games, [&](std::size_t index) {
        return !ProcessScanner::find("steam.exe", items[static_cast<qsizetype>(index)]->layout().prefix()).empty();
    });
    if (chosen)
        items[static_cast<qsizetype>(*chosen)]->openStore();
}

}  // namespace klt
