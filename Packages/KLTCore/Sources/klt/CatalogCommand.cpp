/*
 * Resolves the catalog source, lets the client update from it, then prints a summary of the
 * result. The summary is built only after update has returned, so an exception from it leaves no
 * success line behind.
 */
#include "klt/CatalogCommand.h"

#include "klt/CatalogSource.h"
#include "klt/Terminal.h"

namespace klt::CatalogCommand {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

void run(const std::vector<std::string>& args, const CatalogClient& client, std::stop_token stop) {
    const std::string source = args.empty() ? CatalogClient::defaultBaseURL() : CatalogSource::url(args.front());
    const CatalogClient::UpdateResult result = client.update(source, Terminal::print, stop);

    std::vector<std::string> games;
    for (const GameEntry& game : result.index.games)
        games.push_back(game.title + " v" + std::to_string(game.version));
    Terminal::print("✓ Katalog Sequenz " + std::to_string(result.index.sequence) + ": " + joined(games));
    if (!result.newGames.empty())
        Terminal::print("  neu: " + joined(result.newGames));
}

}  // namespace klt::CatalogCommand
