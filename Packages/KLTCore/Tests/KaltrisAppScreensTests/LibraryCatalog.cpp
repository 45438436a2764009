/*
 * Builds a signed catalog straight in a data root's cache, so a test can show games without
 * publishing or fetching anything. Each game gets a recipe file and an index entry with the same
 * id and version, then the index is encoded, signed and saved beside its signature. The catalog
 * state is written last with the sequence of that index.
 */
#include "LibraryCatalog.h"

#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/Base64.h"
#include "KLTFoundation/DataRoot.h"
#include "RuntimeKit/Provisioning/CatalogClient.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <chrono>

namespace klt::test {

using namespace std::chrono_literals;

void writeCatalog(const std::filesystem::path& dataRoot, const std::vector<CatalogGame>& games,
                  const Ed25519::PrivateKey& key) {
    DataRoot root(dataRoot);
    CatalogIndex index{.sequence = 1, .issuedAt = Date::now() - 3600s, .expiresAt = Date::now() + 86400s};
    for (std::size_t position = 0; position < games.size(); ++position) {
        const CatalogGame& game = games[position];
        RecipeText recipe{.id = catalogGameID(position), .title = game.title};
        if (game.capsule) {
            // The address is placed between the quotes as it stands, so it must not contain
            // characters that JSON would need escaped.
            recipe.extra = R"(, "assets": {"capsule": ")" + *game.capsule + R"("})";
        }
        writeFile(root.catalogCache() / "games" / recipe.id / "1" / "recipe.json", recipe.json());
        index.games.push_back({.id = recipe.id,
                               .version = 1,
                               .title = game.title,
                               .schemaVersion = 1,
                               .minAppVersion = *SemVer::parse("0.1"),
                               .package = {"packages/" + recipe.id + ".tar", std::string(64, '0'), 1}});
    }
    const std::string bytes = SignedIndex::encode(index);
    writeFile(root.catalogCache() / "index.json", bytes);
    writeFile(root.catalogCache() / "index.json.sig", SignedIndex::sign(bytes, key, "klt-2026-a"));
    // The sequence has to match the index above.
    CatalogClient(root).save({.knownSequence = 1, .lastUpdate = Date::now(), .source = "https://127.0.0.1/"});
}

std::string publicKeyText(const Ed25519::PrivateKey& key) {
    return Base64::encode(key.publicKey().rawRepresentation());
}

}  // namespace klt::test
