/*
 * Runs a catalog client against a small publisher that archives game packages, signs an index of
 * them and offers both over a loopback server or as a folder. An update fetches the index and its
 * signature, checks them against the trusted keys and the known sequence, unpacks packages that
 * are needed, and records index, signature and state in the cache. Later reads of the index and
 * recipes work from that cache alone. The failure tests compare the cached files before and after,
 * because a failed or stopped update must leave the last good catalog in use.
 */
#include "RuntimeKit/Provisioning/CatalogClient.h"

#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/Base64.h"
#include "KLTFoundation/Hashing.h"
#include "Platform/Cancellation.h"
#include "Platform/Url.h"
#include "RuntimeKit/Provisioning/Artifacts.h"
#include "Support/HttpServer.h"
#include "Support/RecipeText.h"
#include "Support/Shell.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace klt {
namespace {

using namespace std::chrono_literals;

using test::HttpServer;
using test::quoted;
using test::shell;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

std::string recipeText(const std::string& id, int64_t version, const std::string& title) {
    return test::RecipeText{.id = id, .version = version, .title = title}.json();
}

// A catalog publisher: a key pair made for the test, and a site folder that
// the loopback server serves and that also works as a folder catalog.
class CatalogClientTest : public ::testing::Test {
protected:
    // The game's package with a "recipe.json" naming it, archived into the site.
    GameEntry game(const std::string& id, int64_t version, const std::string& title) {
        // Every version has its own source folder and archive name, so several versions of a game
        // can exist at once.
        const fs::path source = temp / "packages" / (id + "-" + std::to_string(version));
        test::writeFile(source / "recipe.json", recipeText(id, version, title));
        const std::string name = id + "-" + std::to_string(version) + ".tar";
        fs::create_directories(site / "packages");
        shell("bsdtar -c -f " + quoted(site / "packages" / name) + " -C " + quoted(source) + " recipe.json");
        const fs::path archive = site / "packages" / name;
        // Digest and size are read from the finished archive, so the entry fits the file. A test
        // that alters the archive afterwards must set both again, unless the mismatch is what it
        // wants.
        return GameEntry{.id = id,
                         .version = version,
                         .title = title,
                         .schemaVersion = 1,
                         .minAppVersion = *SemVer::parse("0.1"),
                         .package = {"packages/" + name, Hashing::sha256(archive), int64_t(fs::file_size(archive))}};
    }

    // Replaces the published index. Giving an expiresAt in the past yields an index that is
    // correctly signed but expired.
    void publish(int64_t sequence, std::vector<GameEntry> games, Date expiresAt = Date::now() + 86400s) {
        CatalogIndex index{.sequence = sequence, .issuedAt = Date::now() - 3600s, .expiresAt = expiresAt};
        index.games = std::move(games);
        // The signature covers these exact bytes, so the same string is both written and signed;
        // encoding the index a second time could sign something else.
        const std::string bytes = SignedIndex::encode(index);
        test::writeFile(site / "index.json", bytes);
        // The key name must equal the one in the client's trusted keys below.
        test::writeFile(site / "index.json.sig", SignedIndex::sign(bytes, key, "klt-2026-a"));
    }

    // The default stop token has no source behind it, so such an update cannot be stopped. Log
    // lines of several updates add up until a test clears them.
    CatalogClient::UpdateResult update(const std::string& base, const std::stop_token& stop = {}) {
        return client.update(
            base, [this](const std::string& line) { log.push_back(line); }, stop);
    }

    // The bytes of the client's three files, to show that a failure kept them.
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> files;
        for (const char* name : {"index.json", "index.json.sig", "state.json"}) {
            const fs::path path = root.catalogCache() / name;
            // A placeholder stands for an absent file, so a file that appears or vanishes also
            // makes the comparison fail.
            files.push_back(fs::exists(path) ? test::readFile(path) : "(missing)");
        }
        return files;
    }

    fs::path packageFolder(const std::string& id, int version) const {
        return root.catalogCache() / "games" / id / std::to_string(version);
    }

    // Members are built in this order: site needs temp, the server needs site, and the client
    // needs root. The client's key source reads the key through the fixture each time it is
    // called.
    test::TempFolder temp;
    fs::path site = temp / "site";
    HttpServer server{site};
    Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    DataRoot root{temp / "data"};
    CatalogClient client{root, [this] {
                             return std::vector<TrustedKey>{
                                 TrustedKey("klt-2026-a", Base64::encode(key.publicKey().rawRepresentation()))};
                         }};
    std::vector<std::string> log;
};

TEST_F(CatalogClientTest, AnEmptyDataRootHasNoCatalog) {
    EXPECT_EQ(client.cachedIndex(), std::nullopt);
    // The package exists on the publisher's side, but nothing has been fetched, so there is no
    // recipe yet.
    EXPECT_EQ(client.recipe(game("alpha", 1, "Alpha")), std::nullopt);
    EXPECT_THAT(client.recipes(), IsEmpty());
    EXPECT_EQ(client.state(), CatalogClient::State{});
}

TEST_F(CatalogClientTest, AFirstUpdateFetchesEveryGameAndRecordsTheState) {
    const GameEntry alpha = game("alpha", 1, "Alpha");
    publish(5, {alpha, game("beta", 3, "Beta")});
    // The state keeps whole seconds, so an update at 10:00:00.9 is recorded as 10:00:00. The
    // second taken off here keeps the comparison below from failing on that.
    const Date before = Date::now() - 1s;

    const auto result = update(server.url("/"));
    EXPECT_EQ(result.index.sequence, 5);
    EXPECT_THAT(result.newGames, ElementsAre("alpha", "beta"));
    EXPECT_THAT(result.updatedGames, IsEmpty());
    EXPECT_EQ(test::readFile(packageFolder("alpha", 1) / "recipe.json"), recipeText("alpha", 1, "Alpha"));
    EXPECT_TRUE(fs::exists(packageFolder("beta", 3) / "recipe.json"));
    // The index is cached byte for byte, not encoded anew; otherwise the cached signature would no
    // longer fit it.
    EXPECT_EQ(test::readFile(root.catalogCache() / "index.json"), test::readFile(site / "index.json"));
    EXPECT_EQ(test::readFile(root.catalogCache() / "index.json.sig"), test::readFile(site / "index.json.sig"));
    EXPECT_EQ(client.cachedIndex(), result.index);

    const auto state = client.state();
    EXPECT_EQ(state.knownSequence, 5);
    EXPECT_EQ(state.source, server.url("/"));
    ASSERT_TRUE(state.lastUpdate);
    EXPECT_GE(*state.lastUpdate, before);

    const std::string archive = alpha.package.sha256.substr(0, 12) + "-alpha-1.tar";
    // Three lines belong to each game: the package, the file with its size, and the address. Alpha
    // comes first in the index, and two games make the six lines counted below.
    EXPECT_THAT(std::vector(log.begin(), log.begin() + 3),
                ElementsAre("Lade Spielpaket Alpha v1 …",
                            "Lade alpha-1.tar (" + std::to_string(alpha.package.size / 1000) + " KB) …",
                            "      lade " + server.url("/packages/alpha-1.tar")));
    EXPECT_TRUE(fs::exists(root.downloads() / archive));
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(CatalogClientTest, RecipesComeFromThePackagesOfTheCachedIndex) {
    const GameEntry alpha = game("alpha", 1, "Alpha");
    const GameEntry beta = game("beta", 2, "Beta");
    const GameEntry gamma = game("gamma", 1, "Gamma");
    publish(1, {gamma, alpha, beta});
    update(server.url("/"));
    // This is valid JSON but lacks the other fields of a recipe, so beta cannot be read.
    test::writeFile(packageFolder("beta", 2) / "recipe.json", "{\"id\": \"beta\"}");

    const auto recipe = client.recipe(alpha);
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->id, "alpha");
    EXPECT_EQ(recipe->title, "Alpha");
    EXPECT_EQ(client.recipe(beta), std::nullopt);
    std::vector<std::string> ids;
    for (const Recipe& each : client.recipes())
        ids.push_back(each.id);
    // The unreadable recipe is left out without stopping the others, and the order is that of the
    // index, not of the alphabet.
    EXPECT_THAT(ids, ElementsAre("gamma", "alpha"));
}

TEST_F(CatalogClientTest, TheStateFileIsSortedPrettyJsonWithIsoDates) {
    // No update has run in this test, so it makes the cache folder itself.
    fs::create_directories(root.catalogCache());
    const CatalogClient::State state{7, Date::parseISO8601("2026-03-01T09:30:00Z"), "https://cdn.example/catalog/"};
    client.save(state);
    // The exact text matters here: sorted keys, a blank on both sides of the colon, and slashes
    // written as "\/".
    EXPECT_EQ(test::readFile(root.catalogCache() / "state.json"),
              "{\n  \"knownSequence\" : 7,\n  \"lastUpdate\" : \"2026-03-01T09:30:00Z\",\n"
              "  \"source\" : \"https:\\/\\/cdn.example\\/catalog\\/\"\n}");
    EXPECT_EQ(client.state(), state);

    client.save(CatalogClient::State{std::nullopt, std::nullopt, "file:///srv/"});
    // Fields without a value are left out, not written as null.
    EXPECT_EQ(test::readFile(root.catalogCache() / "state.json"), "{\n  \"source\" : \"file:\\/\\/\\/srv\\/\"\n}");
    // On reading, null counts as absent and an unknown key is ignored.
    test::writeFile(root.catalogCache() / "state.json", "{\"knownSequence\": null, \"other\": 1}");
    EXPECT_EQ(client.state(), CatalogClient::State{});
}

TEST_F(CatalogClientTest, LaterUpdatesFetchOnlyNewAndChangedGames) {
    publish(1, {game("alpha", 1, "Alpha"), game("beta", 1, "Beta")});
    update(server.url("/"));
    const auto firstState = client.state();
    const std::size_t requests = server.requests().size();

    // Times are stored in whole seconds, so the second update must fall into a later one for
    // lastUpdate to be strictly greater.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    log.clear();
    const auto same = update(server.url(""));
    EXPECT_THAT(same.newGames, IsEmpty());
    EXPECT_THAT(same.updatedGames, IsEmpty());
    EXPECT_THAT(log, IsEmpty());
    // An unchanged catalog costs two requests, one for the index and one for its signature, and no
    // package.
    EXPECT_EQ(server.requests().size(), requests + 2);
    EXPECT_GT(*client.state().lastUpdate, *firstState.lastUpdate);
    EXPECT_EQ(client.state().source, server.url(""));

    // Alpha keeps version 1 and its folder, so it appears in neither list. Beta moves from version
    // 1 to 2 and counts as updated, and gamma was not in the cached index and counts as new.
    publish(2, {game("alpha", 1, "Alpha"), game("beta", 2, "Beta"), game("gamma", 1, "Gamma")});
    const auto next = update(server.url("/"));
    EXPECT_THAT(next.newGames, ElementsAre("gamma"));
    EXPECT_THAT(next.updatedGames, ElementsAre("beta"));
    // The folder of the older version stays beside the new one.
    EXPECT_TRUE(fs::exists(packageFolder("beta", 1) / "recipe.json"));
    EXPECT_TRUE(fs::exists(packageFolder("beta", 2) / "recipe.json"));

    // A package folder removed by hand is fetched again.
    fs::remove_all(packageFolder("alpha", 1));
    // The index still has sequence 2, which shows that a sequence equal to the known one is
    // accepted. Alpha is already in the cached index, so fetching it again counts as an update,
    // not as a new game.
    const auto again = update(server.url("/"));
    EXPECT_THAT(again.updatedGames, ElementsAre("alpha"));
    EXPECT_THAT(again.newGames, IsEmpty());
}

TEST_F(CatalogClientTest, AFailedUpdateKeepsTheCache) {
    publish(4, {game("alpha", 1, "Alpha")});
    update(server.url("/"));
    // Sequence 4 is the good state; each case below must leave these files exactly like this.
    const auto cached = cacheFiles();
    const std::string goodIndex = test::readFile(site / "index.json");
    const std::string goodSignature = test::readFile(site / "index.json.sig");

    struct Case {
        std::string name;
        std::function<void()> breakServer;
        std::string message;
    };
    // The cases run one after the other in the loop below, not while this list is built. Apart
    // from the rollback, indexes published here carry sequence 5 or 6, above the known 4, so the
    // sequence check cannot hide the fault a case is about.
    const std::vector<Case> cases{
        {"rollback", [&] { publish(3, {game("alpha", 1, "Alpha")}); },
         "Katalog ist älter als der bekannte Stand (3 < 4)"},
        {"tampered index",
         [&] {
             std::string bytes = goodIndex;
             // Both names have five letters, so the index remains well-formed and only its
             // signature gives the change away.
             bytes.replace(bytes.find("Alpha"), 5, "Omega");
             test::writeFile(site / "index.json", bytes);
         },
         "Katalog-Signatur ist ungültig"},
        {"expired", [&] { publish(5, {game("alpha", 1, "Alpha")}, Date::now() - 1s); }, ""},
        {"missing index", [&] { fs::remove(site / "index.json"); }, "index.json: HTTP 404"},
        {"missing signature", [&] { fs::remove(site / "index.json.sig"); }, "index.json.sig: HTTP 404"},
        {"wrong package digest",
         [&] {
             GameEntry changed = game("beta", 1, "Beta");
             // The wrong digest is set before publishing, so the index is properly signed and the
             // error comes from the package itself.
             changed.package.sha256 = std::string(64, '0');
             publish(6, {game("alpha", 1, "Alpha"), changed});
         },
         "Prüfsumme falsch für beta-1.tar: erwartet " + std::string(64, '0') + ", erhalten "},
        {"truncated package",
         [&] {
             GameEntry beta = game("beta", 1, "Beta");
             const fs::path archive = site / "packages/beta-1.tar";
             const std::string bytes = test::readFile(archive);
             test::writeFile(archive, bytes.substr(0, 700));
             // Digest and size are set to those of the shortened file, so the download passes its
             // check and the failure comes from unpacking.
             beta.package = {beta.package.url, Hashing::sha256(archive), 700};
             publish(6, {game("alpha", 1, "Alpha"), beta});
         },
         "bsdtar endete mit Status 1"},
        {"package escaping its folder",
         [&] {
             GameEntry beta = game("beta", 1, "Beta");
             const fs::path archive = site / "packages/beta-1.tar";
             test::writeFile(temp / "evil/outside.txt", "evil");
             // Archiving from inside "in" stores the name "../outside.txt", which points out of
             // the folder it is unpacked in.
             shell("cd " + quoted(temp / "evil") + " && mkdir -p in && cd in && bsdtar -c -P -f " + quoted(archive) +
                   " ../outside.txt");
             beta.package = {beta.package.url, Hashing::sha256(archive), int64_t(fs::file_size(archive))};
             publish(6, {game("alpha", 1, "Alpha"), beta});
         },
         "bsdtar endete mit Status 1"},
        {"oversized index", [&] { test::writeFile(site / "index.json", std::string((32 << 20) + 1, ' ')); },
         "index.json ist zu groß (mehr als 32 MiB)"},
        {"oversized signature", [&] { test::writeFile(site / "index.json.sig", std::string((64 << 10) + 1, 'A')); },
         "index.json.sig ist zu groß (mehr als 64 KiB)"},
        {"package larger than listed",
         [&] {
             GameEntry beta = game("beta", 1, "Beta");
             // The listed size is a ceiling for the transfer: the archive is far larger than 100
             // bytes, so the download is broken off, although its digest would match.
             beta.package.size = 100;
             publish(6, {game("alpha", 1, "Alpha"), beta});
         },
         "Download von " + server.url("/packages/beta-1.tar") + " abgebrochen: mehr als die erwarteten 100 Bytes"},
        {"package naming a local file",
         [&] {
             GameEntry beta = game("beta", 1, "Beta");
             beta.package.url = Url::fromPath(site / "packages/beta-1.tar", false);
             publish(6, {game("alpha", 1, "Alpha"), beta});
         },
         "Ungültige Adresse „" + Url::fromPath(site / "packages/beta-1.tar", false) +
             "“: ein Katalog über http(s) lädt nur über http(s)"},
        {"package whose recipe is a link",
         [&] {
             GameEntry beta = game("beta", 1, "Beta");
             const fs::path archive = site / "packages/beta-1.tar";
             fs::create_directories(temp / "linked");
             // bsdtar stores the link itself, not the file behind it. Reading such a recipe would
             // follow the link to a file outside the package.
             fs::create_symlink("/etc/hostname", temp / "linked/recipe.json");
             shell("bsdtar -c -f " + quoted(archive) + " -C " + quoted(temp / "linked") + " recipe.json");
             beta.package = {beta.package.url, Hashing::sha256(archive), int64_t(fs::file_size(archive))};
             publish(6, {game("alpha", 1, "Alpha"), beta});
         },
         "Spielpaket Beta: recipe.json ist ein symbolischer Link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakServer();
        // The message for an expired catalog goes on after this beginning, so the case leaves its
        // text empty and only the start is compared.
        const std::string message = c.message.empty() ? "Katalog ist seit " : c.message;
        EXPECT_THAT([&] { update(server.url("/")); }, ThrowsMessage<Error>(StartsWith(message)));
        EXPECT_EQ(cacheFiles(), cached);
        EXPECT_FALSE(fs::exists(packageFolder("beta", 1)));
        // Entries named "../outside.txt" would land in one of these two places, depending on the
        // level they are unpacked at.
        EXPECT_FALSE(fs::exists(root.catalogCache() / "games/outside.txt"));
        EXPECT_FALSE(fs::exists(root.catalogCache() / "games/beta/outside.txt"));
        // Nothing unpacked stays beside the package folder either.
        EXPECT_THAT(test::names(root.catalogCache() / "games/beta"), IsEmpty());
        // Restores the index and signature for the next case. Altered packages need no repair,
        // since a case that uses beta archives it afresh through game().
        test::writeFile(site / "index.json", goodIndex);
        test::writeFile(site / "index.json.sig", goodSignature);
    }
}

TEST_F(CatalogClientTest, AStopDuringAPackageDownloadKeepsTheCacheAndLeavesNoPartialFile) {
    publish(1, {game("alpha", 1, "Alpha")});
    update(server.url("/"));
    const auto cached = cacheFiles();

    const GameEntry beta = game("beta", 1, "Beta");
    publish(2, {game("alpha", 1, "Alpha"), beta});
    // A tar archive with one small file has at least 2048 bytes: a header, a content block and two
    // end blocks. In pieces of 64 bytes with 50 ms between them that takes about 1.6 seconds, so
    // the stop after 300 ms falls into the transfer.
    server.respond("/packages/beta-1.tar", {.body = test::readFile(site / "packages/beta-1.tar"),
                                            .chunkSize = 64,
                                            .pause = std::chrono::milliseconds(50)});
    std::stop_source stop;
    // The thread is declared after the stop source it refers to, so it is joined before that
    // source is destroyed.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    EXPECT_THROW(update(server.url("/"), stop.get_token()), Cancelled);
    EXPECT_EQ(cacheFiles(), cached);
    EXPECT_FALSE(fs::exists(packageFolder("beta", 1)));
    for (const auto& entry : fs::directory_iterator(root.downloads())) {
        // Only alpha's archive from the first update may be here; beta's, finished or partial,
        // would fail this.
        EXPECT_THAT(entry.path().filename().string(), ::testing::EndsWith("-alpha-1.tar"));
    }
}

TEST_F(CatalogClientTest, AFolderCatalogIsReadFromDisk) {
    publish(3, {game("alpha", 1, "Alpha")});
    const auto result = update(Url::fromPath(site, true));
    EXPECT_THAT(result.newGames, ElementsAre("alpha"));
    // A folder's package is copied without the two download lines that a server's package logs,
    // and the server sees no request at all.
    EXPECT_THAT(log, ElementsAre("Lade Spielpaket Alpha v1 …"));
    EXPECT_TRUE(fs::exists(packageFolder("alpha", 1) / "recipe.json"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CatalogClientTest, ABrokenStateFileDoesNotStopAnUpdate) {
    // The text is cut off and holds a word where a number belongs, so it can be neither parsed nor
    // decoded.
    test::writeFile(root.catalogCache() / "state.json", "{\"knownSequence\": \"many\"");
    EXPECT_EQ(client.state(), CatalogClient::State{});
    // With no readable state there is no known sequence, so any may follow. A catalog without
    // games is accepted too.
    publish(2, {});
    update(server.url("/"));
    EXPECT_EQ(client.state().knownSequence, 2);
}

TEST_F(CatalogClientTest, TheCachedIndexIsServedWhileItsSignatureHolds) {
    publish(2, {game("alpha", 1, "Alpha")}, Date::now() - 60s);
    for (const char* name : {"index.json", "index.json.sig"}) {
        // The files are put in place by hand, since an update would refuse the expired index.
        test::writeFile(root.catalogCache() / name, test::readFile(site / name));
    }
    EXPECT_TRUE(client.cachedIndex());  // expired, still served
    EXPECT_THAT([&] { update(server.url("/")); }, ThrowsMessage<Error>(StartsWith("Katalog ist seit ")));

    // A stranger's key, or a key source that fails, serves nothing.
    EXPECT_EQ(CatalogClient(root, [] { return std::vector<TrustedKey>{}; }).cachedIndex(), std::nullopt);
    EXPECT_EQ(CatalogClient(root, []() -> std::vector<TrustedKey> { throw Error("keine Schlüssel"); }).cachedIndex(),
              std::nullopt);
    std::string bytes = test::readFile(root.catalogCache() / "index.json");
    // A line break at the end leaves the JSON valid, but the signature covers the exact bytes and
    // no longer fits.
    test::writeFile(root.catalogCache() / "index.json", bytes + "\n");
    EXPECT_EQ(client.cachedIndex(), std::nullopt);
}

}  // namespace
}  // namespace klt
