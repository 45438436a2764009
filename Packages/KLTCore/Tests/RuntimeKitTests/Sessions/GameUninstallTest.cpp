/*
 * Runs uninstalls against a Steam game and a Battle.net game in fixture containers and compares
 * which files are gone, which survive and which lines are logged. A test installs the game, may
 * move it to the external library, and may take that library out of reach and bring it back. The
 * flag given to uninstall decides whether the container goes along with the game files. If the
 * files lie out of reach, removing them alone is refused, while removing the container still works
 * and leaves them where they are.
 */
#include "RuntimeKit/Sessions/GameUninstall.h"

#include "Platform/Files.h"
#include "RuntimeKit/Sessions/GameRelocation.h"
#include "RuntimeKitTests/Sessions/StoreGameFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using SessionError = GameSession::SessionError;

// Adds the same two shortcuts to either store's fixture. The base class depends on the template
// parameter, so its members are found only through "this->".
template <typename Fixture>
struct Uninstall : Fixture {
    void uninstall(bool removeContainer) { GameUninstall(this->session, this->wine()).uninstall(removeContainer); }
    void moveOut() { GameRelocation(this->session, this->wine()).moveGame(this->library, nullptr); }
};

using SteamUninstallTest = Uninstall<test::SteamGameTest>;
using BattleNetUninstallTest = Uninstall<test::BattleNetGameTest>;

TEST_F(SteamUninstallTest, TheGameFilesGoAndTheContainerStays) {
    install(sharedApps());
    // Without the container flag the manifest, the game folder and the shader cache under the app
    // id go, while the prefix's C: drive stays.
    uninstall(false);
    EXPECT_FALSE(fs::exists(manifest(sharedApps())));
    EXPECT_FALSE(fs::exists(sharedApps() / "common/Hades"));
    EXPECT_FALSE(fs::exists(sharedApps() / "shadercache/1145360"));
    EXPECT_TRUE(fs::exists(layout.driveC()));
    EXPECT_EQ(lines, std::vector<std::string>{"Spieldateien von Hades gelöscht."});
}

TEST_F(SteamUninstallTest, FromTheLibraryTheLibraryIsForgotten) {
    install(sharedApps());
    moveOut();
    // Drops what the move may have logged, so the exact comparison below covers the uninstall
    // alone.
    lines.clear();
    uninstall(false);
    EXPECT_FALSE(fs::exists(manifest(library.steamApps())));
    EXPECT_FALSE(fs::exists(library.steamApps() / "common/Hades"));
    // The remembered library has to go with the files, or the container would still point at a
    // library that no longer holds the game.
    EXPECT_EQ(GameLibraries::rememberedLibrary(layout), std::nullopt);
    EXPECT_EQ(lines, std::vector<std::string>{"Spieldateien von Hades gelöscht."});
}

TEST_F(SteamUninstallTest, ANotInstalledGameOnlyForgetsItsLibrary) {
    // There is a remembered id but no installed game: the uninstall clears the id and logs
    // nothing, since no file was deleted.
    GameLibraries::remember("ext-2", layout);
    uninstall(false);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(GameLibraries::rememberedLibrary(layout), std::nullopt);
}

TEST_F(SteamUninstallTest, OnADetachedLibraryOnlyTheContainerCanGo) {
    install(sharedApps());
    moveOut();
    detach();
    lines.clear();
    // The refusal has to come before anything is deleted, so the container is still whole
    // afterwards.
    EXPECT_THAT([&] { uninstall(false); },
                ThrowsMessage<SessionError>("Die Spieldateien liegen auf „T7“ – bitte anstecken"));
    EXPECT_TRUE(fs::exists(layout.root()));
    uninstall(true);
    EXPECT_FALSE(fs::exists(layout.root()));
    // Just the container is reported; a line about deleted game files would be untrue, as they are
    // still on the library.
    EXPECT_EQ(lines, std::vector<std::string>{"Container von Hades entfernt."});
    attach();
    // Once the library is back, the game is found on it untouched.
    EXPECT_TRUE(fs::exists(library.steamApps() / "common/Hades/x64/Hades.exe"));
}

// The container holds links to the shared Steam, to the library (its drive)
// and to a folder of the user's; none of what they point at is touched.
TEST_F(SteamUninstallTest, TheContainerGoesWithoutWhatItLinksTo) {
    install(sharedApps());
    test::writeFile(sharedApps() / "common/Other/other.exe", "other");
    test::writeFile(folder / "outside/keep.txt", "keep");
    test::writeFile(library.root() / "keep.txt", "keep");
    // Three kinds of link are planted: a drive link to the library, a folder link in the user's
    // profile and a link to a single file. A removal that followed one of them would destroy a
    // keep.txt checked below.
    fs::create_directory_symlink(library.root(), layout.prefix() / "dosdevices/d:");
    fs::create_directories(layout.driveC() / "users/crossover");
    fs::create_directory_symlink(folder / "outside", layout.driveC() / "users/crossover/Documents");
    fs::create_directories(layout.home());
    fs::create_symlink(folder / "outside/keep.txt", layout.home() / "keep.txt");

    uninstall(true);
    // A plain exists() follows links and reports a dangling one as missing, so the check asks for
    // a link as well.
    EXPECT_FALSE(Files::existsOrIsLink(layout.root()));
    EXPECT_EQ(lines, (std::vector<std::string>{"Spieldateien von Hades gelöscht.", "Container von Hades entfernt."}));
    // Another game in the shared Steam must survive, and so must Steam's list of libraries,
    // because both lie outside this container.
    EXPECT_EQ(test::readFile(sharedApps() / "common/Other/other.exe"), "other");
    EXPECT_TRUE(fs::exists(steamRoot() / "config/libraryfolders.vdf"));
    EXPECT_EQ(test::readFile(folder / "outside/keep.txt"), "keep");
    EXPECT_EQ(test::readFile(library.root() / "keep.txt"), "keep");
}

TEST_F(SteamUninstallTest, AContainerWithoutPrefixGoesWithoutWine) {
    fs::remove_all(layout.prefix());
    // Leaves something in the container after the prefix is gone, so there is still a folder to
    // remove.
    test::writeFile(layout.logs() / "wine-setup.log", "log");
    uninstall(true);
    // No launch plan was asked for: without a prefix there is no Wine to stop.
    EXPECT_EQ(plans, 0);
    EXPECT_FALSE(fs::exists(layout.root()));
    EXPECT_EQ(lines, std::vector<std::string>{"Container von Hades entfernt."});
}

TEST_F(SteamUninstallTest, TheSessionUninstallsWithoutAPlan) {
    install(sharedApps());
    // Removing a container that does not exist must pass without an error.
    GameSession::removeContainer(GameLayout(folder / "missing"));
    session.uninstall(true);  // the recipe has no graphics profile: nothing running is stopped
    EXPECT_FALSE(fs::exists(layout.root()));
    EXPECT_FALSE(fs::exists(manifest(sharedApps())));
    EXPECT_EQ(lines, (std::vector<std::string>{"Spieldateien von Hades gelöscht.", "Container von Hades entfernt."}));
}

TEST_F(SteamUninstallTest, ARunningGameIsRefused) {
    install(sharedApps());
    // A process under the game's name is enough for the refusal, even when the whole container is
    // to go. The manifest shows that nothing was deleted beforehand.
    ChildProcess game = startProcess("Hades.exe");
    EXPECT_THAT([&] { uninstall(true); }, ThrowsMessage<SessionError>("Hades läuft gerade"));
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
    game.kill();
}

TEST_F(SteamUninstallTest, OtherStoresLoseNoFiles) {
    Recipe other = JSONCoding::decode<Recipe>(test::RecipeText{.id = "hades", .kind = "ubisoft"}.json());
    // This session has the same id and data root as the fixture's but another store kind, so the
    // Steam files in reach are not its own to delete.
    GameSession otherSession(other, root, {}, [this](const std::string& line) { lines.push_back(line); });
    install(sharedApps());
    GameUninstall(otherSession, wine()).uninstall(false);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
}

TEST_F(BattleNetUninstallTest, TheGameFolderInsideTheContainerGoes) {
    install();
    uninstall(false);
    EXPECT_FALSE(fs::exists(gameDir()));
    // The store's own client shares the drive with the game and has to outlast it.
    EXPECT_TRUE(fs::exists(layout.driveC() / "Program Files (x86)/Battle.net/Battle.net.exe"));
    EXPECT_EQ(lines, std::vector<std::string>{"Spieldateien von Diablo IV gelöscht."});
}

TEST_F(BattleNetUninstallTest, AMovedGameLosesItsCopyAndItsLink) {
    install();
    moveOut();
    lines.clear();
    uninstall(false);
    // The move left a link in the container that points to the copy. Once the copy is gone, a
    // forgotten link would dangle and exists() would miss it, hence the check for links.
    EXPECT_FALSE(Files::existsOrIsLink(gameDir()));
    EXPECT_FALSE(fs::exists(copyOnLibrary()));
    EXPECT_TRUE(fs::exists(library.root()));
    // For a moved Battle.net game the message names the library; the Steam message above stays the
    // same after a move.
    EXPECT_EQ(lines, std::vector<std::string>{"Spieldateien von Diablo IV auf „T7“ gelöscht."});
}

TEST_F(BattleNetUninstallTest, ACopyOutOfReachStaysAndOnlyTheContainerCanGo) {
    install();
    moveOut();
    detach();
    EXPECT_THAT([&] { uninstall(false); },
                ThrowsMessage<SessionError>("Die Spieldateien liegen auf „T7“ – bitte anstecken"));
    // Removing the container takes the link but not the copy behind it, which is readable again
    // once the library is attached.
    uninstall(true);
    EXPECT_FALSE(fs::exists(layout.root()));
    attach();
    EXPECT_EQ(test::readFile(copyOnLibrary() / "data/base.idx"), "data");
}

// The folder is a link to a place no registered library holds (a library
// removed from the list, a drive of the user's): the uninstall names it.
TEST_F(BattleNetUninstallTest, ALinkToAnUnregisteredPlaceAsksForIt) {
    install();
    const fs::path elsewhere = folder / "unregistered/Diablo IV";
    fs::create_directories(elsewhere.parent_path());
    // The folder is moved by hand and linked back, so no registered library knows about the new
    // place.
    fs::rename(gameDir(), elsewhere);
    fs::create_directory_symlink(elsewhere, gameDir());
    // As "product.db" names it, and as the recipe's folder without it.
    for (bool withDatabase : {true, false}) {
        SCOPED_TRACE(withDatabase);
        // The second pass deletes the database for good, so the pass that needs it has to run
        // first. The refused uninstall changes nothing, which lets both passes share one setup.
        if (!withDatabase)
            fs::remove(layout.driveC() / "ProgramData/Battle.net/Agent/product.db");
        EXPECT_THAT([&] { uninstall(false); }, ThrowsMessage<SessionError>("Die Spieldateien liegen auf „" +
                                                                           elsewhere.string() + "“ – bitte anstecken"));
        EXPECT_EQ(test::readFile(elsewhere / "data/base.idx"), "data");
        EXPECT_TRUE(fs::is_symlink(gameDir()));
    }
    uninstall(true);
    EXPECT_FALSE(fs::exists(layout.root()));
    EXPECT_EQ(test::readFile(elsewhere / "data/base.idx"), "data");
}

TEST_F(BattleNetUninstallTest, AGameOutsideTheContainerIsLeftAlone) {
    // Here the recorded path itself lies outside the container, with no link leading there. That
    // is not refused as in the test before: the uninstall does nothing and logs nothing.
    install("D:\\Battle.net\\Diablo IV");
    test::writeFile(library.root() / "Battle.net/Diablo IV/Diablo IV.exe", "exe");
    uninstall(false);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(fs::exists(library.root() / "Battle.net/Diablo IV/Diablo IV.exe"));
}

// What "product.db" or a crafted link may name: either only the game's own
// folder goes, or the uninstall is refused; drives, system folders and the
// library stay.
TEST_F(BattleNetUninstallTest, ForeignFoldersAreNeverDeleted) {
    test::writeFile(folder / "home/user/notes.txt", "mine");
    test::writeFile(library.root() / "Battle.net/other/Game/game.exe", "other");
    test::writeFile(layout.driveC() / "users/crossover/save.dat", "save");
    struct Case {
        std::string installPath;
        // True means that the recorded path is passed over and the game's own folder goes. False
        // means that the uninstall is refused and even that folder stays.
        bool deletesGameFolder;
    };
    const Case cases[] = {
        {"D:\\", true},
        {"C:\\", true},
        {"Z:" + (folder / "home/user").string(), true},
        {"C:\\Program Files (x86)", false},
        {"C:\\Users", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installPath);
        // Installs anew in each pass, because a pass that succeeds deletes the game folder; the
        // path of the case is recorded along with it.
        install(c.installPath);
        if (c.deletesGameFolder) {
            uninstall(false);
            EXPECT_FALSE(fs::exists(gameDir()));
        } else {
            EXPECT_THAT([&] { uninstall(false); }, ThrowsMessage<SessionError>(HasSubstr(" ist ein Laufwerk")));
            EXPECT_TRUE(fs::exists(gameDir()));
        }
        // These files stand for what each recorded path would take with it: the user's home,
        // another game on the library, the store client and a saved game.
        EXPECT_EQ(test::readFile(folder / "home/user/notes.txt"), "mine");
        EXPECT_EQ(test::readFile(library.root() / "Battle.net/other/Game/game.exe"), "other");
        EXPECT_TRUE(fs::exists(layout.driveC() / "Program Files (x86)/Battle.net/Battle.net.exe"));
        EXPECT_TRUE(fs::exists(layout.driveC() / "users/crossover/save.dat"));
    }

    // The targets are the library itself, the same place reached through the drive link, and a
    // folder on it that also holds another game.
    for (const fs::path& target : {library.root(), layout.prefix() / "dosdevices/d:", library.root() / "Battle.net"}) {
        SCOPED_TRACE(target);
        // On a link, remove_all takes away the link and not its target, so clearing the place
        // between passes leaves the library whole.
        fs::remove_all(gameDir());
        fs::create_directory_symlink(target, gameDir());
        // Both outcomes are accepted, a quiet return or a refusal with the drive message. What
        // counts is that the library's files are still there afterwards.
        try {
            uninstall(false);
        } catch (const SessionError& error) {
            EXPECT_THAT(error.what(), HasSubstr(" ist ein Laufwerk"));
        }
        EXPECT_EQ(test::readFile(library.root() / "Battle.net/other/Game/game.exe"), "other");
        EXPECT_TRUE(fs::exists(library.root()));
    }
}

}  // namespace
}  // namespace klt
