/*
 * Installs what one game still lacks. The game is looked up in the cached catalog index, its
 * recipe is compared with the data root, and the missing engines and components are then fetched
 * one after the other from a single base address. The lookup and the check of the references come
 * before the first download, and the same stop token goes into each installation.
 */
#include "klt/InstallCommand.h"

#include "Platform/Url.h"
#include "RuntimeKit/Provisioning/Installer.h"
#include "klt/CatalogSource.h"
#include "klt/CommandError.h"
#include "klt/Terminal.h"

#include <algorithm>

namespace klt::InstallCommand {

namespace {

// The index is kept beside the recipe because the installer resolves the recipe's references
// against it.
struct Game {
    CatalogIndex index;
    Recipe recipe;
};

Game findGame(const std::optional<std::string>& id, const CatalogClient& client) {
    // One error serves four cases: no cached index, no id given, an id the index lacks, and a
    // listed game whose recipe is not there.
    const CommandError notListed("Spiel nicht im installierten Katalog (erst: klt catalog)");
    const std::optional<CatalogIndex> index = client.cachedIndex();
    if (!index || !id)
        throw notListed;
    const auto game = std::ranges::find(index->games, *id, &GameEntry::id);
    if (game == index->games.end())
        throw notListed;
    std::optional<Recipe> recipe = client.recipe(*game);
    if (!recipe)
        throw notListed;
    // Both parts are returned by value, since the found entry lies in the local index and ends
    // with it.
    return {*index, std::move(*recipe)};
}

// A recorded source that is not a valid URL is passed over for the default address, while a given
// one is taken as it comes, because run has already converted it.
std::string baseURL(const std::optional<std::string>& fromURL, const CatalogClient& client) {
    if (fromURL)
        return *fromURL;
    const std::optional<std::string> recorded = client.state().source;
    return recorded && Url::isValid(*recorded) ? *recorded : CatalogClient::defaultBaseURL();
}

// The answer is the same for each component; without the flag it also prints which licence is
// waiting, so the user knows what to agree to. The flag is captured by value because the callback
// is used after this function has returned.
Installer::Consent consent(bool acceptLicenses) {
    return [acceptLicenses](const ComponentEntry& component, const std::optional<std::filesystem::path>&) {
        if (!acceptLicenses)
            Terminal::print("Lizenz für " + component.id + " muss bestätigt werden: " + component.license +
                            " – mit --accept-licenses zustimmen");
        return acceptLicenses;
    };
}

}  // namespace

void run(CommandLine& line, const CatalogClient& client, std::stop_token stop) {
    const bool acceptLicenses = line.flag("--accept-licenses");
    std::optional<std::string> fromURL = line.option("--from");
    if (fromURL)
        fromURL = CatalogSource::url(*fromURL);
    const Game game = findGame(line.game(), client);
    const std::string base = baseURL(fromURL, client);
    const DataRoot& dataRoot = client.dataRoot();

    Installer::requireListed(game.recipe, game.index, dataRoot);
    const Installer::Missing missing = Installer::missing(game.recipe, game.index, dataRoot);
    // Both lists must be empty: a game with its engine in place but one component missing still
    // goes on to the loops.
    if (missing.engines.empty() && missing.components.empty()) {
        Terminal::print("✓ Alles installiert");
        return;
    }
    for (const EngineEntry& engine : missing.engines) {
        Installer::installEngine(engine, base, dataRoot, Terminal::print, stop);
        Terminal::print("✓ Engine " + engine.ref());
    }
    for (const ComponentEntry& component : missing.components) {
        Installer::installComponent(component, base, dataRoot, consent(acceptLicenses), Terminal::print, stop);
        Terminal::print("✓ Komponente " + component.ref());
    }
}

}  // namespace klt::InstallCommand
