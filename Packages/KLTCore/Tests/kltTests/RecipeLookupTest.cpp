/*
 * Checks which recipe files klt considers for a game and which one it loads. The fixture signs an
 * index with a fresh key and writes both index and signature into the catalog cache of a temporary
 * data root, where the tests also place an unpacked recipe. A client that trusts this key leads to
 * the recipe of the listed version as the last candidate. For a game that is not listed, or with a
 * client that lacks the key, three candidates remain.
 */
#include "klt/RecipeLookup.h"

#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/Base64.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"
#include "klt/CommandError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The installed catalog of a data root, signed with a key made for the test;
// the local and documents catalogs are empty folders.
class RecipeLookupTest : public ::testing::Test {
protected:
    // The signature covers the exact bytes of the index file, so the same string is both written
    // and signed.
    void install(const std::vector<GameEntry>& games) {
        // Issued an hour ago and good for another day, so the index is valid whenever the test
        // runs.
        CatalogIndex index{.sequence = 1, .issuedAt = Date::now() - 3600s, .expiresAt = Date::now() + 86400s};
        index.games = games;
        const std::string bytes = SignedIndex::encode(index);
        test::writeFile(data.catalogCache() / "index.json", bytes);
        test::writeFile(data.catalogCache() / "index.json.sig", SignedIndex::sign(bytes, key, "klt-2026-a"));
    }

    // The package fields match no real file: the tests write the unpacked recipe themselves.
    static GameEntry entry(const std::string& id, int64_t version) {
        return {.id = id,
                .version = version,
                .title = id,
                .schemaVersion = 1,
                .minAppVersion = *SemVer::parse("0.1"),
                .package = {"packages/" + id + ".tar", std::string(64, '0'), 1}};
    }

    // The order of the members matters: the paths below need temp, and the client's callback reads
    // key, so both are made before their users.
    test::TempFolder temp;
    // Both variables point into the test's folder, so recipes in the user's own folders cannot
    // turn up as hits.
    test::ScopedEnv catalogDir{"KLT_CATALOG_DIR", (temp / "local").c_str()};
    test::ScopedEnv documents{"XDG_DOCUMENTS_DIR", (temp / "documents").c_str()};
    DataRoot data{temp / "data"};
    Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    // The key's name has to be the one install signs with, or the signature finds no matching key.
    CatalogClient client{data, [this] {
                             return std::vector<TrustedKey>{
                                 TrustedKey("klt-2026-a", Base64::encode(key.publicKey().rawRepresentation()))};
                         }};
};

// Alpha stands second and has version 7, so the entry must be found by its id and its version must
// go into the path.
TEST_F(RecipeLookupTest, TheInstalledCatalogGivesThePackageOfTheListedVersion) {
    install({entry("beta", 1), entry("alpha", 7)});
    test::writeFile(data.catalogCache() / "games/alpha/7/recipe.json",
                    test::RecipeText{.id = "alpha", .title = "Alpha"}.json());
    EXPECT_EQ(RecipeLookup::candidates("alpha", client).back(), data.catalogCache() / "games/alpha/7/recipe.json");
    EXPECT_EQ(RecipeLookup::load("alpha", client).title, "Alpha");
    EXPECT_THAT([&] { RecipeLookup::load("gamma", client); },
                ::testing::ThrowsMessage<CommandError>("Kein Rezept für „gamma“ gefunden"));
    // These three do not depend on the index; none of them exists, which is why load fails above.
    EXPECT_EQ(RecipeLookup::candidates("gamma", client).size(), 3u);
}

TEST_F(RecipeLookupTest, AnIndexThatDoesNotVerifyAddsNoCandidate) {
    install({entry("alpha", 7)});
    test::writeFile(data.catalogCache() / "games/alpha/7/recipe.json", test::RecipeText{.id = "alpha"}.json());
    // This client is made without the test's key, so the index fails to verify although its
    // signature is intact.
    const CatalogClient builtIn(data);
    EXPECT_EQ(RecipeLookup::candidates("alpha", builtIn).size(), 3u);
}

}  // namespace
}  // namespace klt
