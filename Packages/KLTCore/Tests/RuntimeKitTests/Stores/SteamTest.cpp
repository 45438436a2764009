/*
 * Pins how SteamAdapter finds, judges, installs and deletes a Steam game by looking at files. The
 * location tests build small steamapps folders inside the container or on a library, then ask
 * where the game is and how complete it is. Some answers depend on state that location() leaves
 * behind: it remembers an external library by id and forgets it again once the game is found in
 * the main folder. The install tests add a session and a launch plan, and tell from the log lines
 * and "steam.log" whether Steam was opened.
 */
#include "RuntimeKit/Stores/Steam.h"

#include "Platform/Files.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/GameContainerTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(SteamAdapterTest, ManifestValues) {
    // On disk the path value reads C:\\x with two backslashes, since the C++ literal escapes each
    // of them once more.
    const char* manifest =
        "\"AppState\"\n{\n\t\"appid\"\t\t\"1145360\"\n\t\"StateFlags\"\t\t\"4\"\n"
        "\t\"stateflags\"\t\t\"6\"\n\t\"BytesToDownload\"\t\t\"200\"\n\t\"path\"\t\t\"C:\\\\x\"\n}\n";
    // The result is 4, not the 6 stored under the key that differs only in case.
    EXPECT_EQ(SteamAdapter::manifestValue("StateFlags", manifest), "4");
    // The value comes back as written in the manifest; its doubled backslash is not decoded.
    EXPECT_EQ(SteamAdapter::manifestValue("path", manifest), "C:\\\\x");
    // "AppState" is followed by a block, not a value, so the lookup must not run on and return the
    // next quoted text, "appid".
    EXPECT_EQ(SteamAdapter::manifestValue("AppState", manifest), std::nullopt);
    EXPECT_EQ(SteamAdapter::stateFlags(manifest), 4);
    // An unreadable first entry settles the matter: the valid 4 in the second one is not used
    // instead.
    EXPECT_EQ(SteamAdapter::stateFlags("\"StateFlags\" \"x\"\n\"StateFlags\" \"4\""), std::nullopt);
    EXPECT_EQ(SteamAdapter::stateFlags("\"StateFlags\"\t\t\"1026\""), 1026);
}

// The app id and folders in this recipe must match the paths that install() writes, or the adapter
// looks past them.
struct SteamLocationTest : test::GameContainerTest {
    SteamLocationTest()
        : GameContainerTest({.id = "hades",
                             .appId = "1145360",
                             .installFolder = "Hades",
                             .executable = "x64/Hades.exe",
                             .gameProcess = "Hades.exe"}) {}

    fs::path mainApps() const { return layout.driveC() / "Program Files (x86)/Steam/steamapps"; }

    // Creates the container's root but no Steam folders, so each test decides where the game
    // exists.
    void SetUp() override { fs::create_directories(layout.root()); }
    // Writes a manifest and the executable, which count as an installed game with the default
    // flags. The extra text goes in raw before the closing brace, so it has to bring its own line
    // breaks. A later call for the same folder replaces the manifest.
    void install(const fs::path& steamApps, const char* flags = "4", const char* extra = "") {
        test::writeFile(steamApps / "appmanifest_1145360.acf",
                        std::string("\"AppState\"\n{\n\t\"StateFlags\"\t\t\"") + flags + "\"\n" + extra + "}\n");
        test::writeFile(steamApps / "common/Hades/x64/Hades.exe", "exe");
    }
};

TEST_F(SteamLocationTest, MainWinsAndClearsTheRememberedLibrary) {
    install(mainApps());
    install(library.steamApps());
    // Set beforehand so that the lookup has something to clear; without it the nullopt below would
    // prove nothing.
    GameLibraries::remember("ext-1", layout);
    EXPECT_EQ(SteamAdapter::location(recipe, layout, std::vector{library}),
              (SteamInstallLocation{SteamInstallLocation::Main{mainApps()}}));
    EXPECT_EQ(GameLibraries::rememberedLibrary(layout), std::nullopt);
    EXPECT_TRUE(SteamAdapter::isInstalledOnDisk(recipe, layout, std::vector{library}));
}

TEST_F(SteamLocationTest, ExternalIsRememberedAndDetachedStaysKnown) {
    install(library.steamApps());
    SteamInstallLocation location = SteamAdapter::location(recipe, layout, std::vector{library});
    EXPECT_EQ(location.steamApps(), library.steamApps());
    EXPECT_EQ(location.library(), library);
    // Asking for the location has a side effect: the library's id is now stored for this
    // container, and the detached case below depends on it.
    EXPECT_EQ(GameLibraries::rememberedLibrary(layout), "ext-1");

    // Same id, but a path that does not exist. The game is still attributed to the library because
    // the id was remembered, not because a file was found.
    ExternalLibrary detached = library;
    detached.path = (folder / "unplugged").string();
    EXPECT_EQ(SteamAdapter::location(recipe, layout, std::vector{detached}),
              (SteamInstallLocation{SteamInstallLocation::ExternalOffline{detached}}));
    EXPECT_FALSE(SteamAdapter::isInstalledOnDisk(recipe, layout, std::vector{detached}));
}

TEST_F(SteamLocationTest, DetachedLibraryFoundThroughSteamsFolderList) {
    ExternalLibrary detached = library;
    detached.path = (folder / "unplugged").string();
    // Unlike in the test above, no earlier lookup remembered the library, so a detached one is not
    // linked to the game.
    EXPECT_EQ(SteamAdapter::location(recipe, layout, std::vector{detached}),
              (SteamInstallLocation{SteamInstallLocation::None{}}));
    // Steam's own list names the app under D:\SteamLibrary. The fixture's library has the drive
    // letter "d", which ties that entry to it even though its folder is gone.
    test::writeFile(mainApps() / "libraryfolders.vdf",
                    "\"libraryfolders\" { \"1\" { \"path\" \"D:\\\\SteamLibrary\" \"apps\" { \"1145360\" \"1\" } } }");
    EXPECT_EQ(SteamAdapter::location(recipe, layout, std::vector{detached}),
              (SteamInstallLocation{SteamInstallLocation::ExternalOffline{detached}}));
}

TEST_F(SteamLocationTest, InstalledOnDiskAndProgress) {
    // The executable is present, so it is the flags 1026 that keep the game from counting as
    // installed. Progress is 50 / 200 = 0.25.
    install(mainApps(), "1026", "\t\"BytesToDownload\"\t\t\"200\"\n\t\"BytesDownloaded\"\t\t\"50\"\n");
    EXPECT_FALSE(SteamAdapter::isInstalledOnDisk(recipe, layout));
    EXPECT_EQ(SteamAdapter::downloadProgress(recipe, layout), 0.25);

    // 500 / 200 would be 2.5; progress is capped at 1.0.
    install(mainApps(), "4", "\t\"BytesToDownload\"\t\t\"200\"\n\t\"BytesDownloaded\"\t\t\"500\"\n");
    EXPECT_TRUE(SteamAdapter::isInstalledOnDisk(recipe, layout));
    EXPECT_EQ(SteamAdapter::downloadProgress(recipe, layout), 1.0);
    // The manifest still says 4, yet without the executable the game is not installed.
    fs::remove(mainApps() / "common/Hades/x64/Hades.exe");
    EXPECT_FALSE(SteamAdapter::isInstalledOnDisk(recipe, layout));

    // A total of zero gives no progress at all, not a division by zero.
    install(mainApps(), "4", "\t\"BytesToDownload\"\t\t\"0\"\n");
    EXPECT_EQ(SteamAdapter::downloadProgress(recipe, layout), std::nullopt);
    // The install() above put the executable back, so the kind alone decides here: it is compared
    // with case, and "Steam" is not "steam".
    recipe.store.kind = "Steam";
    EXPECT_FALSE(SteamAdapter::isInstalledOnDisk(recipe, layout));
}

// Number parsers commonly accept "nan" and "inf", which would yield a progress that is no
// fraction. The last row shows that exponents are still read: 1e2 / 2e2 = 0.5.
TEST_F(SteamLocationTest, ProgressIsAbsentUnlessBothCountsAreNumbers) {
    for (auto [toDownload, downloaded, expected] :
         std::vector<std::tuple<const char*, const char*, std::optional<double>>>{
             {"200", "100", 0.5},
             {"nan", "100", std::nullopt},
             {"-nan", "100", std::nullopt},
             {"200", "nan", std::nullopt},
             {"inf", "100", std::nullopt},
             {"200", "inf", std::nullopt},
             {"-inf", "100", std::nullopt},
             {"2e2", "1e2", 0.5},
         }) {
        install(mainApps(), "1026",
                (std::string("\t\"BytesToDownload\"\t\t\"") + toDownload + "\"\n\t\"BytesDownloaded\"\t\t\"" +
                 downloaded + "\"\n")
                    .c_str());
        EXPECT_EQ(SteamAdapter::downloadProgress(recipe, layout), expected) << toDownload << " " << downloaded;
    }
}

// Windows paths ignore case while the host's file system may not. Every part written here below
// the Steam folder differs in case from the recipe or from the usual names, down to
// "X64/hades.exe".
TEST_F(SteamLocationTest, ManifestsInAnyLetterCaseAreFound) {
    test::writeFile(layout.driveC() / "Program Files (x86)/Steam/SteamApps/AppManifest_1145360.ACF",
                    "\"StateFlags\" \"4\"\n");
    test::writeFile(layout.driveC() / "Program Files (x86)/Steam/SteamApps/common/hades/X64/hades.exe", "exe");
    EXPECT_TRUE(SteamAdapter::isInstalledOnDisk(recipe, layout));
}

TEST_F(SteamLocationTest, RemoveGameFilesDeletesTheSevenEntries) {
    fs::path apps = folder / "steamapps";
    install(apps);
    // A neighbouring game that the removal has to leave alone.
    test::writeFile(apps / "common/Other/keep", "k");
    test::writeFile(apps / "shadercache/1145360/x", "");
    test::writeFile(apps / "workshop/appworkshop_1145360.acf", "");
    fs::create_directories(apps / "downloading");
    // A link to nowhere: fs::exists follows links and would report it gone even if it were still
    // there, hence existsOrIsLink below.
    fs::create_symlink(folder / "nowhere", apps / "downloading/1145360");
    SteamAdapter::removeGameFiles("1145360", "Hades", apps);
    for (const char* gone : {"appmanifest_1145360.acf", "common/Hades", "shadercache/1145360",
                             "workshop/appworkshop_1145360.acf", "downloading/1145360"})
        EXPECT_FALSE(Files::existsOrIsLink(apps / gone)) << gone;
    EXPECT_TRUE(fs::exists(apps / "common/Other/keep"));
    // A steamapps folder that does not exist is no error, so removal can be repeated.
    EXPECT_NO_THROW(SteamAdapter::removeGameFiles("1145360", "Hades", folder / "empty"));
}

// The folder name is joined to "common", so "" or "." would mean all games there and ".." the
// whole steamapps folder. Each case spoils one of the two values and keeps the other valid, so the
// message shows which check refused.
TEST_F(SteamLocationTest, RemoveGameFilesRefusesIdentitiesThatReachOtherGames) {
    fs::path apps = folder / "steamapps";
    test::writeFile(apps / "common/Other/keep", "k");
    struct Case {
        std::string appId, folderName, message;
    };
    const Case cases[] = {
        {"1145360", "", "Ungültiger Installationsordner „“"},
        {"1145360", "..", "Ungültiger Installationsordner „..“"},
        {"1145360", "a/b", "Ungültiger Installationsordner „a/b“"},
        {"1145360", ".", "Ungültiger Installationsordner „.“"},
        {"", "Hades", "Ungültige Steam-App-ID „“: erlaubt sind nur Ziffern"},
        {"12a", "Hades", "Ungültige Steam-App-ID „12a“: erlaubt sind nur Ziffern"},
    };
    for (const Case& c : cases)
        EXPECT_THAT([&] { SteamAdapter::removeGameFiles(c.appId, c.folderName, apps); },
                    ThrowsMessage<GameSession::SessionError>(HasSubstr(c.message)))
            << c.appId << " " << c.folderName;
    // Checked after all refusals: a throw that came after deleting would fail here.
    EXPECT_TRUE(fs::exists(apps / "common/Other/keep"));
}

// The adapter's install in the container, with a stand-in wine that would
// leave "steam.log" behind had Steam been opened.
struct SteamInstallTest : SteamLocationTest {
    // Declared before the session, whose log callback appends to it.
    std::vector<std::string> lines;
    GameSession session{recipe, root, {}, [this](const std::string& line) { lines.push_back(line); }};
    LaunchPlan plan;

    // Hides the base version, so it has to call it for the container's root to exist.
    void SetUp() override {
        SteamLocationTest::SetUp();
        plan.engine = standInEngine();
        plan.variables = Variables(std::map<std::string, std::string>{
            {"steamApps", mainApps().string()}, {"gameDir", (mainApps() / "common/Hades").string()}});
    }
    void installGame() { SteamAdapter().installGame(session, plan, {}); }
};

TEST_F(SteamInstallTest, AGameThatIsThereIsNotInstalledAgain) {
    install(mainApps());
    // The library's folder was never created. The install still succeeds because the game is found
    // before the target matters.
    session.setInstallTarget(library);  // detached, and not needed
    installGame();
    EXPECT_EQ(lines, std::vector<std::string>{"      Game ist vorhanden (übernommen oder bereits installiert)"});
    EXPECT_FALSE(fs::exists(layout.logs() / "steam.log"));
}

TEST_F(SteamInstallTest, ADetachedInstallTargetOpensNoSteam) {
    // With these folders in place a drive link could be made, so its absence below shows that the
    // refusal came first.
    fs::create_directories(layout.prefix() / "dosdevices");
    fs::create_directories(layout.driveC());
    session.setInstallTarget(library);
    EXPECT_THAT([&] { installGame(); }, ThrowsMessage<GameSession::SessionError>("„T7“ ist nicht angesteckt"));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(fs::exists(layout.logs() / "steam.log"));
    EXPECT_FALSE(Files::existsOrIsLink(layout.prefix() / "dosdevices/d:"));

    // Attached, the same install opens Steam.
    fs::create_directories(library.root());
    // Creating the library's root folder is all it takes for the same session and target to count
    // as attached.
    installGame();
    EXPECT_TRUE(fs::exists(layout.logs() / "steam.log"));
}

}  // namespace
}  // namespace klt
