#pragma once

#include "CatalogKit/CatalogModels.h"
#include "CatalogKit/TrustedKeys.h"
#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/Date.h"
#include "KLTFoundation/LogSink.h"
#include "RecipeEngine/Recipe.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace klt {

// The local copy of the signed catalog in the data root's "Catalog" folder:
// "index.json" and "index.json.sig" exactly as received, "state.json", and
// "games/<id>/<version>/" with each game's unpacked package. Holds nothing
// but its two fields; any number of clients on one data root see the same
// catalog. Run at most one update of a data root at a time.
class CatalogClient {
public:
    // Supplies the keys that may sign the catalog; may throw; any thread.
    using KeySource = std::function<std::vector<TrustedKey>()>;

    struct State {
        std::optional<int64_t> knownSequence;  // of the last accepted index
        std::optional<Date> lastUpdate;
        std::optional<std::string> source;  // the base URL of the last update
        bool operator==(const State&) const = default;
    };

    struct UpdateResult {
        CatalogIndex index;
        // Games whose package this update fetched, in index order: not
        // listed by the previous cached index, or listed there.
        std::vector<std::string> newGames;
        std::vector<std::string> updatedGames;
    };

    // The built-in keys unless a source is given; nothing else can add a key.
    explicit CatalogClient(
        DataRoot dataRoot, KeySource trustedKeys = [] { return TrustedKeys::all(); });

    // The default catalog server's root folder (build setting KLT_CATALOG_BASE_URL).
    static const std::string& defaultBaseURL();

    const DataRoot& dataRoot() const { return dataRoot_; }

    // The stored state; all fields absent when "state.json" is missing or broken.
    State state() const;
    // Writes "state.json" atomically, pretty-printed with sorted keys.
    void save(const State& state) const;

    // The stored index, verified against its stored signature with the
    // sequence and date tests off (an expired index is still served);
    // nothing when a file is missing or it does not verify.
    std::optional<CatalogIndex> cachedIndex() const;

    // The game's "recipe.json" from its package folder; nothing when it is
    // missing or does not decode.
    std::optional<Recipe> recipe(const GameEntry& game) const;
    // The recipes of the cached index's games that have one, in index order.
    std::vector<Recipe> recipes() const;

    // The package folder of a game version: "Catalog/games/<id>/<version>".
    std::filesystem::path gameDir(const GameEntry& game) const;

    // Brings the copy up to date from a catalog server or from a catalog
    // folder given as a file URL: fetches and verifies "index.json" and
    // "index.json.sig" below `base` (against the stored sequence, the current
    // time and 600 s of clock skew), fetches the package of every game
    // version whose folder holds no "recipe.json" yet, then stores index,
    // signature and state, each atomically. A failure before the stores,
    // a stop request included, leaves index, signature and state as they were.
    UpdateResult update(const std::string& base, const LogSink& log, const std::stop_token& stop = {}) const;

private:
    std::filesystem::path dir() const { return dataRoot_.catalogCache(); }
    // One catalog file into memory, at most maxBytes of it; a refused
    // request throws "<file>: HTTP <status>", a larger file "<file> ist zu groß …".
    static std::string fetch(const std::string& url, std::size_t maxBytes, const std::stop_token& stop);

    DataRoot dataRoot_;
    KeySource trustedKeys_;
};

}  // namespace klt
