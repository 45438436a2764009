// `klt catalog` and `klt install` of the build that trusts this build
// folder's test key, against catalogs signed with it and served over loopback.
#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/Base64.h"
#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/Hashing.h"
#include "Platform/ByteCountFormatter.h"
#include "Support/HttpServer.h"
#include "Support/RecipeText.h"
#include "Support/Shell.h"
#include "Support/TempFolder.h"
#include "kltTests/KltRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::KltResult;
using test::readFile;
using test::writeFile;

// The same text is expected for several causes: no catalog installed yet, no game named, an
// unknown id, and a listed game whose cached recipe.json is gone.
const std::string notListed = "Fehler: Spiel nicht im installierten Katalog (erst: klt catalog)\n";

// A publisher whose site folder lies in klt's working folder and is served
// over loopback HTTP too; the data root, home and working folder are the test's.
class KltCatalogTest : public ::testing::Test {
protected:
    // Waits for klt to end and hands back its status and both outputs. Since work is the working
    // folder, the argument "site" means the very folder the server publishes.
    KltResult klt(const std::vector<std::string>& arguments, const fs::path& program = KLT_TESTKEY_EXE_PATH) {
        return test::runKlt(
            program, arguments,
            {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"KLT_DATA_ROOT", data.url().string()}}, work);
    }

    // Packs the folder's content into the site (tar, which the unpacker reads).
    Artifact pack(const fs::path& content, const std::string& name) {
        // The name may hold subfolders, such as "packages/alpha-1.tar", so the parent must exist
        // before tar writes the archive.
        const fs::path archive = site / name;
        fs::create_directories(archive.parent_path());
        // With -C and "." the entries are relative to the content folder, which puts recipe.json
        // or bin/wine at the top of the archive and not below a temporary path.
        test::shell("tar -C " + test::quoted(content) + " -cf " + test::quoted(archive) + " .");
        // Hash and size are read from the finished archive, so this has to follow tar. The URL
        // stays relative to the site, which lets one index serve both the HTTP and the folder
        // runs.
        return {name, Hashing::sha256(archive), int64_t(fs::file_size(archive))};
    }

    // The id and version name both the source folder and the archive: "beta" and 3 give
    // packages/beta-3.tar, so a new version leaves the archive of version 2 in place. The source
    // lies outside the site; only the archive is published.
    GameEntry game(const std::string& id, int64_t version, const std::string& title, const std::string& recipe) {
        const fs::path source = temp / "packages" / (id + "-" + std::to_string(version));
        writeFile(source / "recipe.json", recipe);
        return {.id = id,
                .version = version,
                .title = title,
                .schemaVersion = 1,
                .minAppVersion = *SemVer::parse("0.1"),
                .package = pack(source, "packages/" + id + "-" + std::to_string(version) + ".tar")};
    }
    GameEntry game(const std::string& id, int64_t version, const std::string& title) {
        return game(id, version, title, test::RecipeText{.id = id, .version = version, .title = title}.json());
    }

    // Replaces index and signature but leaves packed archives alone. The sequence is the caller's
    // choice, so a test can move forward (1, 2, 3) or step back (5, then 4).
    void publish(int64_t sequence, std::vector<GameEntry> games, std::vector<EngineEntry> engines = {},
                 std::vector<ComponentEntry> components = {}) {
        // Issued 3600 s ago and expiring in 86400 s, so the present lies well inside the validity
        // period.
        CatalogIndex index{.sequence = sequence, .issuedAt = Date::now() - 3600s, .expiresAt = Date::now() + 86400s};
        index.games = std::move(games);
        index.engines = std::move(engines);
        index.components = std::move(components);
        // The signature covers these exact bytes. The string that is signed must also be the one
        // written; any later change to index.json makes the pair invalid.
        const std::string bytes = SignedIndex::encode(index);
        writeFile(site / "index.json", bytes);
        writeFile(site / "index.json.sig", SignedIndex::sign(bytes, key, "klt-2026-a"));
    }

    // The lines the client and the installer print for a download over HTTP.
    std::string loading(const Artifact& artifact) const {
        // The first line shows just the file name and size, the second the full address:
        // packages/alpha-1.tar appears as "alpha-1.tar" and then as the server's URL with the
        // whole path.
        return "Lade " + fs::path(artifact.url).filename().string() + " (" +
               ByteCountFormatter::fileString(artifact.size) + ") …\n      lade " + server.url("/" + artifact.url) +
               "\n";
    }
    // Game packages get a line with title and version ahead of the two download lines; engines and
    // components are expected through the Artifact overload alone.
    std::string loading(const GameEntry& game) const {
        return "Lade Spielpaket " + game.title + " v" + std::to_string(game.version) + " …\n" + loading(game.package);
    }

    // Comparing the contents of all three files before and after a run also reveals a partial
    // update, such as an old index beside a new state.json. The fixed order makes two results
    // comparable.
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> files;
        for (const char* name : {"index.json", "index.json.sig", "state.json"})
            files.push_back(readFile(data.catalogCache() / name));
        return files;
    }

    // The declaration order matters: work, home and data are built from temp, site from work, and
    // the server from site. Destruction runs in reverse, so the server goes before the temporary
    // folder.
    test::TempFolder temp;
    fs::path work = temp / "work";
    fs::path site = work / "site";
    fs::path home = temp / "home";
    DataRoot data{temp / "data"};
    test::HttpServer server{site};
    Ed25519::PrivateKey key{*Base64::decode(KLT_TEST_SIGNING_SEED)};

    // klt starts in work, so that folder must exist first. The site folder is not made here; pack
    // creates it along with the archive's parent folders.
    void SetUp() override {
        fs::create_directories(work);
        fs::create_directories(home);
    }
};

TEST_F(KltCatalogTest, CatalogUpdatesFromAServerOrAFolderAndNamesTheNewGames) {
    const GameEntry alpha = game("alpha", 1, "Alpha");
    const GameEntry beta = game("beta", 2, "Beta");
    publish(1, {alpha, beta});
    KltResult result = klt({"catalog", server.url("/")});
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
    // Packages are fetched in index order before the success line. That line gives titles with
    // versions, while "neu" gives ids.
    EXPECT_EQ(result.output,
              loading(alpha) + loading(beta) + "✓ Katalog Sequenz 1: Alpha v1, Beta v2\n" + "  neu: alpha, beta\n");
    // The cache files a recipe under games, id and version, so this path shows that the package
    // was unpacked and not merely downloaded.
    EXPECT_TRUE(fs::exists(data.catalogCache() / "games/beta/2/recipe.json"));

    // A relative folder; an updated game is fetched but not named.
    publish(2, {alpha, game("beta", 3, "Beta"), game("gamma", 1, "Gamma")});
    // The option before the address does not swallow "site" as its value. Reading from a folder
    // prints no size or URL lines, Alpha v1 is already cached and so goes unmentioned, and Beta v3
    // is no new id, which leaves gamma alone after "neu".
    result = klt({"catalog", "--hud", "site"});
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output,
              "Lade Spielpaket Beta v3 …\nLade Spielpaket Gamma v1 …\n"
              "✓ Katalog Sequenz 2: Alpha v1, Beta v3, Gamma v1\n  neu: gamma\n");

    // An empty catalog is valid: the list after the colon is empty, the space before it remains,
    // and there is no "neu" line.
    publish(3, {});
    result = klt({"catalog", "site"});
    EXPECT_EQ(result.output, "✓ Katalog Sequenz 3: \n");
    EXPECT_EQ(result.status, 0);
}

TEST_F(KltCatalogTest, CatalogRefusesWhatItCannotTrustAndKeepsTheCache) {
    // Sequence 5 is the known state that the rollback case undercuts with 4. The copies below must
    // be taken before any case changes the site.
    publish(5, {game("alpha", 1, "Alpha")});
    ASSERT_EQ(klt({"catalog", server.url("/")}).status, 0);
    const auto cached = cacheFiles();
    const std::string goodIndex = readFile(site / "index.json");
    const std::string goodSignature = readFile(site / "index.json.sig");

    // The breakSite functions run in the loop, not while the table is built, so each one finds an
    // intact site. The program comes last with a default, so a case names it only when it needs
    // another build.
    const struct {
        std::string name;
        std::function<void()> breakSite;
        std::vector<std::string> arguments;
        std::string errors;
        fs::path program = KLT_TESTKEY_EXE_PATH;
    } cases[] = {
        {"rolled back",
         [&] { publish(4, {game("alpha", 1, "Alpha")}); },
         {"catalog", server.url("/")},
         "Fehler: Katalog ist älter als der bekannte Stand (4 < 5)\n"},
        {"tampered",
         [&] {
             // "Alpha" and "Omega" both have five letters, so the index keeps its length and stays
             // well-formed JSON; what no longer fits is the signature.
             std::string bytes = goodIndex;
             bytes.replace(bytes.find("Alpha"), 5, "Omega");
             writeFile(site / "index.json", bytes);
         },
         {"catalog", "site"},
         "Fehler: Katalog-Signatur ist ungültig\n"},
        // The normal build trusts no key of this build folder, whichever key it was configured with.
        {"other build",
         [&] { writeFile(site / "index.json.sig", SignedIndex::sign(goodIndex, key, "klt-test-other")); },
         {"catalog", server.url("/")},
         "Fehler: Katalog ist mit unbekanntem Schlüssel klt-test-other signiert\n",
         KLT_EXE_PATH},
        // Only the prefix "http" is looked at: a folder so named is taken as a URL.
        {"no URL", [] {}, {"catalog", "httpsite"}, "Fehler: „httpsite“ ist keine gültige Katalog-Adresse\n"},
        // A relative folder lies below the working folder.
        {"missing folder",
         [] {},
         {"catalog", "nowhere"},
         "Fehler: Laden von file://" + (work / "nowhere/index.json").string() +
             " fehlgeschlagen: Datei oder Verzeichnis nicht gefunden\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakSite();
        const KltResult result = klt(c.arguments, c.program);
        EXPECT_EQ(result.status, 1);
        // Empty output means that the refusal came before any package was announced.
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(cacheFiles(), cached);
        // Both files are put back because the cases differ in what they replace: the rollback
        // writes both, the tampering the index, the other build the signature. Without this, one
        // case's damage would decide the next one's error.
        writeFile(site / "index.json", goodIndex);
        writeFile(site / "index.json.sig", goodSignature);
    }
}

// Ctrl+C stops the update at once and leaves the installed catalog as it was.
TEST_F(KltCatalogTest, CtrlCStopsAnUpdateThatHangs) {
    // The reply starts with one byte and then stalls, which keeps klt inside the index download
    // until the signal arrives.
    server.respond("/index.json", {.body = "{", .missingBytes = 100, .stall = true});
    // Started as a process object because the fixture's klt() returns only after the end, too late
    // for a signal. The local name hides that helper in this test.
    test::KltProcess klt(KLT_TESTKEY_EXE_PATH, {"catalog", server.url("/")},
                         {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"KLT_DATA_ROOT", data.url().string()}},
                         work);
    // A recorded request shows that klt is past its startup and loading, so the signal meets the
    // download.
    while (server.requests().empty())
        std::this_thread::sleep_for(10ms);
    const auto sent = std::chrono::steady_clock::now();
    // A negative id addresses the whole process group. This is an ASSERT because without a
    // delivered signal the wait below would be for a process nobody told to stop.
    ASSERT_EQ(::kill(-klt.pid(), SIGINT), 0);
    const KltResult result = klt.wait();
    // 130 is the shell convention for an end by SIGINT: 128 + 2.
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.errors, "Abgebrochen.\n");
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
    EXPECT_FALSE(fs::exists(data.catalogCache() / "index.json"));
}

// An engine and two components, one of them under a licence that needs consent.
class KltInstallTest : public KltCatalogTest {
protected:
    // Packs everything but publishes nothing; each test calls publish itself with the entries it
    // wants listed. The base SetUp comes first, as it makes klt's folders.
    void SetUp() override {
        KltCatalogTest::SetUp();
        // A one-line script stands in for Wine. It is packed with its executable bit from the
        // folder above bin, so it should arrive as wine@9/bin/wine.
        test::makeExecutable(writeFile(temp / "engine/bin/wine", "#!/bin/sh\n"));
        engine = {.id = "wine", .version = "9", .artifact = pack(temp / "engine", "engines/wine-9.tar")};
        dxvk = component("dxvk", "2.3", false);
        dxmt = component("dxmt", "0.6", true);
        // The text begins with a comma because it is appended to the recipe's existing fields.
        // Listing dxvk before dxmt lets a component without consent be installed before the run
        // stops at the licensed one.
        const std::string profiles =
            R"(, "graphicsProfiles": [{"id": "std", "title": {"de": "Standard"}, "components": ["dxvk@2.3", "dxmt@0.6"]}])";
        alpha = game("alpha", 1, "Alpha", recipe("alpha", "Alpha", "wine@9", profiles));
    }

    ComponentEntry component(const std::string& id, const std::string& version, bool consent) {
        const fs::path content = temp / id;
        // The id serves as the DLL's content, so the two components' archives differ in their
        // bytes and hashes.
        writeFile(content / "x64/d3d11.dll", id);
        writeFile(content / "LICENSE.txt", "Lizenztext");
        return {.id = id,
                .version = version,
                .artifact = pack(content, "components/" + id + ".tar"),
                .license = consent ? "Proprietär" : "zlib",
                .requiresLicenseConsent = consent,
                .licenseFile = "LICENSE.txt",
                .overlay = {{"x64", "lib/wine/x86_64-windows"}}};
    }

    // A recipe with the engine and, replacing the empty list, graphics profiles.
    static std::string recipe(const std::string& id, const std::string& title, const std::string& engineRef,
                              const std::string& profiles = "") {
        std::string text = test::RecipeText{.id = id, .title = title, .extra = profiles}.json();
        // The 8 characters are wine@9 with its two quotes. "wine@10" thus replaces the whole
        // reference; if the text lacked it, find would return npos and replace would throw.
        text.replace(text.find("\"wine@9\""), 8, "\"" + engineRef + "\"");
        // The appended fields bring their own graphicsProfiles, so the default empty list, 24
        // characters with its comma and space, is cut to keep the key from appearing twice.
        if (!profiles.empty())
            text.replace(text.find("\"graphicsProfiles\": [], "), 24, "");
        return text;
    }

    bool installed(const ComponentEntry& entry) const {
        return fs::exists(data.components() / entry.ref() / "component.json");
    }

    // Filled by SetUp; they carry the hash and size of the packed archives, which publish needs
    // for the index and loading for the expected output.
    EngineEntry engine;
    ComponentEntry dxvk, dxmt;
    GameEntry alpha;
};

// Ctrl+C during a download that hangs stops the install; nothing is installed.
TEST_F(KltInstallTest, CtrlCStopsAnInstallWhoseDownloadHangs) {
    publish(1, {alpha}, {engine}, {dxvk, dxmt});
    ASSERT_EQ(klt({"catalog", server.url("/")}).status, 0);
    // Set after the catalog run, which fetches game packages but not engines; the engine archive
    // is first requested by the install.
    server.respond("/engines/wine-9.tar", {.body = "x", .missingBytes = 1000, .stall = true});
    test::KltProcess klt(KLT_TESTKEY_EXE_PATH, {"install", "alpha"},
                         {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"KLT_DATA_ROOT", data.url().string()}},
                         work);
    // Waiting for any request would not do here, since the catalog run has already left some. The
    // list is held in a local so that find and end refer to the same vector.
    const auto downloading = [&] {
        const std::vector<std::string> requests = server.requests();
        return std::ranges::find(requests, "/engines/wine-9.tar") != requests.end();
    };
    while (!downloading())
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::kill(-klt.pid(), SIGINT), 0);
    const KltResult result = klt.wait();
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.errors, "Abgebrochen.\n");
    EXPECT_FALSE(fs::exists(data.engines() / "wine@9"));
}

TEST_F(KltInstallTest, InstallsTheEngineAndComponentsAndAsksForConsent) {
    publish(1, {alpha}, {engine}, {dxvk, dxmt});
    ASSERT_EQ(klt({"catalog", server.url("/")}).status, 0);

    // Without consent the licensed component stops the run; what came before stays.
    KltResult result = klt({"install", "alpha"});
    // The install names no address, yet loads from the server the catalog came from. Consent is
    // asked for after dxmt is unpacked, so its download and "Entpacke" lines precede the refusal.
    EXPECT_EQ(result.output,
              loading(engine.artifact) + "Entpacke Engine wine@9 …\n✓ Engine wine@9\n" + loading(*dxvk.artifact) +
                  "Entpacke dxvk …\n✓ Komponente dxvk@2.3\n" + loading(*dxmt.artifact) + "Entpacke dxmt …\n" +
                  "Lizenz für dxmt muss bestätigt werden: Proprietär – mit --accept-licenses zustimmen\n");
    EXPECT_EQ(result.errors, "Fehler: Lizenz für dxmt nicht bestätigt\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(fs::is_regular_file(data.engines() / "wine@9/bin/wine"));
    EXPECT_TRUE(installed(dxvk));
    EXPECT_FALSE(installed(dxmt));
    // The refused component's half-finished folder is removed, although its downloaded archive is
    // kept for the next run.
    EXPECT_FALSE(fs::exists(data.components() / ".staging-dxmt@0.6"));

    // With consent, from the folder: the archive fetched before is kept.
    result = klt({"install", "--from", "site", "alpha", "--accept-licenses"});
    EXPECT_EQ(result.errors, "");
    // The engine and dxvk are not mentioned: a repeated install handles just what is still
    // missing. "--from" takes "site" as its value, leaving alpha as the game even between two
    // options.
    EXPECT_EQ(result.output, "Entpacke dxmt …\n✓ Komponente dxmt@0.6\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(installed(dxmt));

    // No consent option is needed now, because with nothing left to install no licence is asked
    // about.
    result = klt({"install", "alpha"});
    EXPECT_EQ(result.output, "✓ Alles installiert\n");
    EXPECT_EQ(result.status, 0);
}

TEST_F(KltInstallTest, RefusesGamesAndReferencesTheCatalogDoesNotList) {
    EXPECT_EQ(klt({"install", "alpha"}).errors, notListed);  // no catalog yet
    // The address is checked before the catalog is looked up: none is installed yet, but the error
    // is about the address.
    EXPECT_EQ(klt({"install", "alpha", "--from", "http:// x"}).errors,
              "Fehler: „http:// x“ ist keine gültige Katalog-Adresse\n");

    const std::string unlistedComponent =
        R"(, "graphicsProfiles": [{"id": "std", "title": {"de": "Standard"}, "components": ["vkd3d@1"]}])";
    // The catalog accepts recipes whose references it does not list, here wine@10 and vkd3d@1; the
    // gap is reported when the game is installed.
    publish(
        1,
        {alpha, game("beta", 1, "Beta", recipe("beta", "Beta", "wine@10")),
         game("gamma", 1, "Gamma", recipe("gamma", "Gamma", "wine@9", unlistedComponent)), game("delta", 1, "Delta")},
        {engine}, {dxvk, dxmt});
    ASSERT_EQ(klt({"catalog", server.url("/")}).status, 0);
    // Delta stays in the index but loses its cached recipe, which install reports just like an
    // unlisted game.
    fs::remove(data.catalogCache() / "games/delta/1/recipe.json");
    // In the third case "--from" consumes "alpha" as its value, so no game is named at all.
    const struct {
        std::vector<std::string> arguments;
        std::string errors;
    } cases[] = {
        {{"install"}, notListed},
        {{"install", "omega"}, notListed},
        {{"install", "--from", "alpha"}, notListed},
        {{"install", "delta"}, notListed},
        {{"install", "beta"}, "Fehler: Engine wine@10 für Beta fehlt im Katalog\n"},
        {{"install", "gamma"}, "Fehler: Komponente vkd3d@1 für Gamma fehlt im Katalog\n"},
        {{"install", "alpha", "--from", "http:// x"}, "Fehler: „http:// x“ ist keine gültige Katalog-Adresse\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const KltResult result = klt(c.arguments);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.status, 1);
    }
    // Gamma's engine wine@9 is listed and could have been fetched. That no engines folder exists
    // shows that the component references are checked before the first download.
    EXPECT_FALSE(fs::exists(data.engines()));
}

}  // namespace
}  // namespace klt
