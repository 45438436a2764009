#include "RuntimeKit/Sessions/GameSession.h"

#include "KLTFoundation/Hashing.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"
#include "Support/GameContainerTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

using ::testing::ThrowsMessage;

// The title literal yields a backslash before each inner quote, while the manifest test further
// down expects the name back as Hades "Deluxe". The quotes are there so that the escaping gets
// exercised.
struct GameSessionTest : test::GameContainerTest {
    GameSessionTest()
        : GameContainerTest({.id = "hades",
                             .title = "Hades \\\"Deluxe\\\"",
                             .appId = "1145360",
                             .installFolder = "Hades",
                             .executable = "Hades.exe",
                             .gameProcess = "Hades.exe"}) {}
};

TEST_F(GameSessionTest, FingerprintIgnoresOrderButNotValues) {
    std::map<std::string, std::string> a{{"WINEPREFIX", "/p"}, {"A", "1"}};
    std::map<std::string, std::string> b{{"A", "1"}, {"WINEPREFIX", "/p"}};
    EXPECT_EQ(GameSession::fingerprint(a), GameSession::fingerprint(b));
    // Pins the exact text behind the hash: key=value pairs in key order, joined by a line break,
    // with none at the end. A change to this format would make fingerprints already on disk stop
    // matching.
    EXPECT_EQ(GameSession::fingerprint(a), Hashing::sha256(std::string_view("A=1\nWINEPREFIX=/p")));
    // One trailing blank is enough for a different hash, so values must not be trimmed before
    // hashing.
    b["A"] = "1 ";
    EXPECT_NE(GameSession::fingerprint(a), GameSession::fingerprint(b));
}

// A store start records the plan's environment only when it brings the store up.
TEST_F(GameSessionTest, SpawnStoreRecordsTheEnvironmentOfAStoreItStarted) {
    LaunchPlan plan;
    plan.engine = standInEngine();
    plan.environment = {{"WINEPREFIX", (folder / "x").string()}, {"A", "1"}};
    plan.workingDirectory = folder.path();

    // "direct" has to come first: both passes use the same recipe id and data root, so a file left
    // by the "steam" pass would spoil the check that none exists.
    for (const char* via : {"direct", "steam"}) {
        Recipe game = recipe;
        game.launch.via = via;
        GameSession session(game, root, {}, [](const std::string&) {});
        fs::create_directories(session.layout().root());
        session.spawnStore(plan, {"C:\\Program Files (x86)\\Steam\\steam.exe"}, folder / "store.log");
        fs::path fingerprint = session.layout().root() / "store-env.sha256";
        if (std::string(via) == "direct") {
            EXPECT_FALSE(fs::exists(fingerprint));
        } else {
            EXPECT_EQ(test::readFile(fingerprint), GameSession::fingerprint(plan));
        }
    }
}

// The log list is declared before the session because the session's callback appends to it, and
// members are built in order of declaration.
struct ExternalInstallTest : GameSessionTest {
    std::vector<std::string> lines;
    GameSession session{recipe, root, {}, [this](const std::string& line) { lines.push_back(line); }};
    fs::path steamRoot = SharedSteam::root(root) / "Program Files";
};

// Nothing creates the library's folder here, which is what makes it count as detached; the next
// test creates it first.
TEST_F(ExternalInstallTest, DetachedLibraryIsRefused) {
    EXPECT_THAT([&] { session.prepareExternalInstall(library, LaunchPlan{}, {}); },
                ThrowsMessage<GameSession::SessionError>("„T7“ ist nicht angesteckt"));
}

TEST_F(ExternalInstallTest, RegistersTheLibraryAndPlacesAStubManifest) {
    fs::create_directories(library.root());
    // No Wine runs in this test, so the folder that takes the drive links has to be made by hand.
    fs::create_directories(session.layout().prefix() / "dosdevices");
    test::writeFile(steamRoot / "steamapps/libraryfolders.vdf", "\"libraryfolders\"\n{\n}\n");

    session.prepareExternalInstall(library, LaunchPlan{}, {});
    EXPECT_EQ(fs::read_symlink(session.layout().prefix() / "dosdevices/d:"), library.path);
    EXPECT_TRUE(SteamLibraryFolders::isRegistered(library, steamRoot));
    std::string manifest = test::readFile(library.steamApps() / "appmanifest_1145360.acf");
    // Reading the name back must give plain quotes, so the writer has to escape them and the
    // reader has to undo it.
    EXPECT_EQ(SteamLibraryFolders::value("name", manifest), "Hades \"Deluxe\"");
    EXPECT_EQ(lines, std::vector<std::string>{"      Speicherort: T7 (D:\\SteamLibrary)"});

    // Done already: nothing more is logged or written.
    session.prepareExternalInstall(library, LaunchPlan{}, {});
    // The list was not cleared in between, so a size of 1 means the second call added nothing.
    EXPECT_EQ(lines.size(), 1u);
}

// Steam wrote the folder and its manifest in its own letter case: they count as there.
TEST_F(ExternalInstallTest, SteamsOwnManifestInAnyLetterCaseIsKept) {
    fs::create_directories(session.layout().prefix() / "dosdevices");
    test::writeFile(steamRoot / "steamapps/libraryfolders.vdf", "\"libraryfolders\"\n{\n}\n");
    fs::path manifest = library.steamLibrary() / "SteamApps/AppManifest_1145360.ACF";
    test::writeFile(manifest, "\"AppState\"\n{\n\t\"StateFlags\"\t\t\"4\"\n}\n");

    session.prepareExternalInstall(library, LaunchPlan{}, {});
    EXPECT_TRUE(SteamLibraryFolders::isRegistered(library, steamRoot));
    // A lookup that minds letter case would put a second folder or manifest beside Steam's on a
    // case-sensitive file system; the two listings show one of each.
    EXPECT_EQ(test::names(library.steamLibrary()), std::vector<std::string>{"SteamApps"});
    EXPECT_EQ(test::names(manifest.parent_path()), std::vector<std::string>{"AppManifest_1145360.ACF"});
    EXPECT_EQ(test::readFile(manifest), "\"AppState\"\n{\n\t\"StateFlags\"\t\t\"4\"\n}\n");
}

}  // namespace
}  // namespace klt
