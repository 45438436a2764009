/*
 * Keeps a local copy of a signed catalog and serves recipes from it. An update reads index and
 * signature into memory, verifies them, unpacks each missing game package into its own version
 * folder and writes index, signature and state last. Readers verify the stored pair again on each
 * call, so the folder on disk is the only state the methods share. The order inside an update
 * matters, because the stored index must not name packages that have yet to be fetched.
 */
#include "RuntimeKit/Provisioning/CatalogClient.h"

#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/JSONCoding.h"
#include "Platform/AtomicFile.h"
#include "Platform/Cancellation.h"
#include "Platform/Files.h"
#include "Platform/Http.h"
#include "Platform/Url.h"
#include "RuntimeKit/Provisioning/Artifacts.h"

#include <algorithm>
#include <chrono>

namespace klt {

namespace {

constexpr std::chrono::seconds indexTimeout{20};
constexpr std::chrono::seconds clockSkew{600};
constexpr std::size_t maxIndexBytes = 32 << 20;
constexpr std::size_t maxSignatureBytes = 64 << 10;

// Shifting rounds down, which is exact for the two limits used here: 33554432 >> 20 gives "32
// MiB", 65536 >> 10 gives "64 KiB".
std::string binarySize(std::size_t bytes) {
    return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

// A package's recipe must be its own file: a link could make it any file of
// the system.
void requireRecipeFile(const std::filesystem::path& package, const GameEntry& game) {
    if (std::filesystem::is_symlink(package / "recipe.json"))
        throw Artifacts::DownloadError("Spielpaket " + game.title + ": recipe.json ist ein symbolischer Link");
}

// A pair that does not belong together, such as a new index beside an old signature, counts as no
// cache at all.
std::optional<CatalogIndex> verifiedCache(const std::filesystem::path& dir, const CatalogClient::KeySource& keys) {
    const auto index = Files::readDocumentText(dir / "index.json", maxIndexBytes);
    const auto signature = Files::readDocumentText(dir / "index.json.sig", maxSignatureBytes);
    if (!index || !signature)
        return std::nullopt;
    // The key source is called inside the try, so its exceptions also end as "no cache" and do not
    // reach the caller.
    try {
        // Only signature, key, format and schema count for the cache.
        return SignedIndex::verify(*index, *signature, keys(), {});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Without a previous index the answer is false, so on a first update each fetched game is reported
// as new.
bool lists(const std::optional<CatalogIndex>& index, const std::string& id) {
    return index &&
           std::any_of(index->games.begin(), index->games.end(), [&](const GameEntry& game) { return game.id == id; });
}

}  // namespace

CatalogClient::CatalogClient(DataRoot dataRoot, KeySource trustedKeys)
    : dataRoot_(std::move(dataRoot)), trustedKeys_(std::move(trustedKeys)) {}

const std::string& CatalogClient::defaultBaseURL() {
    static const std::string url = KLT_CATALOG_BASE_URL;
    return url;
}

CatalogClient::State CatalogClient::state() const {
    const auto bytes = Files::readDocumentText(dir() / "state.json");
    if (!bytes)
        return {};
    // The three fields are decoded in one expression: if one of them throws, the other two are
    // dropped with it.
    try {
        const JSONValue json = JSONCoding::parseForDecoding(*bytes);
        const JSONDecoding::Object object(json);
        return State{object.optional<int64_t>("knownSequence"), object.optional<Date>("lastUpdate"),
                     object.optional<std::string>("source")};
    } catch (const std::exception&) {
        return {};
    }
}

void CatalogClient::save(const State& state) const {
    const JSONValue json = JSONEncoding::Object()
                               .add("knownSequence", state.knownSequence)
                               .add("lastUpdate", state.lastUpdate)
                               .add("source", state.source)
                               .take();
    AtomicFile::write(dir() / "state.json", JSONCoding::write(json, {.prettyPrinted = true, .sortedKeys = true}));
}

std::optional<CatalogIndex> CatalogClient::cachedIndex() const {
    return verifiedCache(dir(), trustedKeys_);
}

std::optional<Recipe> CatalogClient::recipe(const GameEntry& game) const {
    try {
        return Recipe::load(gameDir(game) / "recipe.json");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Games whose recipe does not load are skipped, so positions in the result need not match
// positions in the index. Each call verifies the index and reads the recipe files anew.
std::vector<Recipe> CatalogClient::recipes() const {
    std::vector<Recipe> found;
    if (const auto index = cachedIndex()) {
        for (const GameEntry& game : index->games) {
            if (auto recipe = this->recipe(game))
                found.push_back(std::move(*recipe));
        }
    }
    return found;
}

// Versions lie side by side: version 3 of a game does not touch the folder of version 2, so the
// old index still finds its recipes while an update runs.
std::filesystem::path CatalogClient::gameDir(const GameEntry& game) const {
    return dir() / "games" / game.id / std::to_string(game.version);
}

std::string CatalogClient::fetch(const std::string& url, std::size_t maxBytes, const std::stop_token& stop) {
    const std::string name = Url::lastPathComponent(url);
    std::string body;
    const Http::Response response = Http::get(
        {url, indexTimeout},
        [&](std::string_view bytes) {
            // Tested before appending, so the body never exceeds the limit. With 65536 allowed and
            // 60000 held, a chunk of 5536 still fits and one of 6000 throws.
            if (body.size() + bytes.size() > maxBytes)
                throw Artifacts::DownloadError(name + " ist zu groß (mehr als " + binarySize(maxBytes) + ")");
            body.append(bytes);
        },
        stop);
    if (!response.ok())
        throw Artifacts::DownloadError(name + ": HTTP " + std::to_string(response.status));
    return body;
}

CatalogClient::UpdateResult CatalogClient::update(const std::string& base, const LogSink& log,
                                                  const std::stop_token& stop) const {
    Files::createDirectories(dir());
    const std::string indexData = fetch(Url::appendingPathComponent(base, "index.json"), maxIndexBytes, stop);
    const std::string signatureData =
        fetch(Url::appendingPathComponent(base, "index.json.sig"), maxSignatureBytes, stop);
    const auto keys = trustedKeys_();
    const State previousState = state();

    // Throws on a refused index before a package is requested or a stored file changed.
    UpdateResult result{
        SignedIndex::verify(indexData, signatureData, keys,
                            {.knownSequence = previousState.knownSequence, .now = Date::now(), .clockSkew = clockSkew}),
        {},
        {}};
    // Has to be read before the new index is written below; afterwards the fetched games would all
    // look as if they had been listed before.
    const auto previous = cachedIndex();

    for (const GameEntry& game : result.index.games) {
        checkCancelled(stop);
        const auto folder = gameDir(game);
        // The recipe file marks a package as present. An update stopped after four of ten packages
        // therefore fetches only the other six next time, and reports only those six as new or
        // updated.
        if (std::filesystem::exists(folder / "recipe.json"))
            continue;
        log("Lade Spielpaket " + game.title + " v" + std::to_string(game.version) + " …");
        const auto archive = Artifacts::download(game.package, base, dataRoot_.downloads(), log, stop);
        // The check sees the unpacked folder before the swap, so a refused package never appears
        // under its version folder.
        Artifacts::extractAAR(archive, folder, stop,
                              [&](const std::filesystem::path& package) { requireRecipeFile(package, game); });
        (lists(previous, game.id) ? result.updatedGames : result.newGames).push_back(game.id);
    }

    // Last point at which a stop request counts; the three writes below run without asking again.
    checkCancelled(stop);
    // The received bytes are stored, not a re-encoded index, because the signature is verified
    // against this very text on later reads.
    AtomicFile::write(dir() / "index.json", indexData);
    AtomicFile::write(dir() / "index.json.sig", signatureData);
    // Written last, so the known sequence rises only after index and signature are both stored.
    save(State{result.index.sequence, Date::now(), base});
    return result;
}

}  // namespace klt
