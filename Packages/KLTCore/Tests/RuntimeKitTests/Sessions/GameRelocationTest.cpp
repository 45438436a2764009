/*
 * Tests moving an installed game between the machine and an external library, for Steam and for
 * Battle.net. A Steam game changes place by its manifest, with the files copied to the library's
 * own folders; a Battle.net game leaves a link behind at its old folder. The tests install a small
 * made-up game, move it, and then check files, links, the reported lines and the progress. Besides
 * the plain round trip they cover interrupted moves, detached drives, running programs and install
 * paths that point at folders which must not be touched.
 */
#include "RuntimeKit/Sessions/GameRelocation.h"

#include "Platform/Cancellation.h"
#include "Platform/Files.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"
#include "RuntimeKitTests/Sessions/StoreGameFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using SessionError = GameSession::SessionError;

// Adds the same move helper to either store's fixture. The base depends on the template parameter,
// so its members need this-> in here, while the tests themselves can use them directly.
template <typename Fixture>
struct Relocation : Fixture {
    std::vector<MoveProgress> reports;

    // Runs GameRelocation directly with the fixture's wine() instead of going through the session,
    // whose own planning fails for the test recipe. No library as the target means back to the
    // machine, and the default token can never be stopped.
    void move(const std::optional<ExternalLibrary>& to, std::stop_token stop = {}) {
        GameRelocation(this->session, this->wine())
            .moveGame(
                to, [this](const MoveProgress& progress) { reports.push_back(progress); }, stop);
    }
};

using SteamRelocationTest = Relocation<test::SteamGameTest>;
using BattleNetRelocationTest = Relocation<test::BattleNetGameTest>;

TEST_F(SteamRelocationTest, OutToTheLibraryAndBack) {
    install(sharedApps());
    move(library);
    EXPECT_TRUE(fs::exists(library.steamApps() / "common/Hades/x64/Hades.exe"));
    EXPECT_TRUE(fs::exists(library.steamApps() / "shadercache/1145360/cache.bin"));
    EXPECT_TRUE(fs::exists(manifest(library.steamApps())));
    // The manifest must exist on one side only after the move, since it tells where the game is
    // installed.
    EXPECT_FALSE(fs::exists(manifest(sharedApps())));
    EXPECT_FALSE(fs::exists(sharedApps() / "common/Hades"));
    // The prefix reaches the library through a drive link, which the move has to create before the
    // library can be registered under a Windows path.
    EXPECT_EQ(Files::linkTarget(layout.prefix() / "dosdevices/d:"), library.root());
    EXPECT_TRUE(SteamLibraryFolders::isRegistered(library, steamRoot()));
    // The file holds two backslashes where the path has one, because the VDF text escapes them:
    // D:\SteamLibrary is written as D:\\SteamLibrary.
    EXPECT_THAT(test::readFile(steamRoot() / "config/libraryfolders.vdf"), HasSubstr("D:\\\\SteamLibrary"));
    EXPECT_EQ(lines, (std::vector<std::string>{"Verschiebe Hades nach T7 …", "Hades liegt jetzt auf T7."}));
    ASSERT_FALSE(reports.empty());
    // The last report must show the full amount, so a progress display ends at its total.
    EXPECT_EQ(reports.back(), (MoveProgress{9, 9}));

    // The fixture keeps collecting lines, so they are cleared to check the way back by itself.
    lines.clear();
    move(std::nullopt);
    EXPECT_TRUE(fs::exists(sharedApps() / "common/Hades/x64/Hades.exe"));
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
    EXPECT_FALSE(fs::exists(library.steamApps() / "common/Hades"));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Verschiebe Hades nach Computer …", "Hades liegt jetzt auf diesem Computer."}));
}

TEST_F(SteamRelocationTest, AMoveToWhereTheGameIsDoesNothing) {
    install(sharedApps());
    move(std::nullopt);
    install(library.steamApps());
    // With both copies in place, removing this manifest makes the library the game's home; the
    // files left on the machine are leftovers at most.
    fs::remove(manifest(sharedApps()));
    // Files at the other place that are not the game's copy stay.
    test::writeFile(sharedApps() / "common/Hades/x64/save.dat", "mine");
    // The extra save.dat has no counterpart in the library, so the folder on the machine is not a
    // mere copy and has to stay, without a message.
    move(library);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(fs::exists(library.steamApps() / "common/Hades/x64/Hades.exe"));
    EXPECT_TRUE(fs::exists(sharedApps() / "common/Hades/x64/save.dat"));
}

// A move cut off after the manifest switch: the copy left at the other place
// goes once the game here matches it, its manifest first where it still has one.
TEST_F(SteamRelocationTest, AMoveCutOffAfterTheManifestSwitchIsFinished) {
    install(sharedApps());
    install(library.steamApps());
    fs::remove(manifest(sharedApps()));
    move(library);
    EXPECT_EQ(lines, std::vector<std::string>{"Hades lag schon auf T7; Reste auf diesem Computer gelöscht."});
    // existsOrIsLink also sees a dangling link, which a plain exists() would report as gone.
    EXPECT_FALSE(Files::existsOrIsLink(sharedApps() / "common/Hades"));
    EXPECT_FALSE(Files::existsOrIsLink(sharedApps() / "shadercache/1145360"));
    EXPECT_EQ(test::readFile(library.steamApps() / "common/Hades/x64/Hades.exe"), "exe");
    EXPECT_TRUE(fs::exists(manifest(library.steamApps())));

    // Back on the machine, with the library's manifest not yet deleted.
    install(sharedApps());
    lines.clear();
    // Both sides have a manifest now. The requested target holds a matching game, so the library's
    // side is what gets cleared, including its manifest.
    move(std::nullopt);
    EXPECT_EQ(lines, std::vector<std::string>{"Hades lag schon auf diesem Computer; Reste auf T7 gelöscht."});
    EXPECT_FALSE(Files::existsOrIsLink(manifest(library.steamApps())));
    EXPECT_FALSE(Files::existsOrIsLink(library.steamApps() / "common/Hades"));
    EXPECT_TRUE(fs::exists(sharedApps() / "common/Hades/x64/Hades.exe"));
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
}

TEST_F(SteamRelocationTest, ADetachedTargetIsRefusedBeforeAnythingMoves) {
    install(sharedApps());
    detach();
    EXPECT_THAT([&] { move(library); }, ThrowsMessage<SessionError>("„T7“ ist nicht angesteckt"));
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
    // Not even the drive link may be created for a library that is not attached.
    EXPECT_FALSE(Files::existsOrIsLink(layout.prefix() / "dosdevices/d:"));
}

TEST_F(SteamRelocationTest, MovingBackFromADetachedLibraryAsksForTheDrive) {
    install(sharedApps());
    move(library);
    detach();
    // Here the missing drive holds the source, so the message asks to attach it instead of calling
    // the target unavailable. After attaching, the same call must succeed.
    EXPECT_THAT([&] { move(std::nullopt); },
                ThrowsMessage<SessionError>("Die Spieldateien liegen auf „T7“ – bitte anstecken"));
    attach();
    move(std::nullopt);
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
}

TEST_F(SteamRelocationTest, AGameThatIsNotThereIsNotInstalled) {
    EXPECT_THAT([&] { move(library); }, ThrowsMessage<SessionError>("Hades ist nicht installiert"));
    EXPECT_TRUE(lines.empty());
}

TEST_F(SteamRelocationTest, ARunningGameIsRefused) {
    install(sharedApps());
    ChildProcess game = startProcess("Hades.exe");
    EXPECT_THAT([&] { move(library); }, ThrowsMessage<SessionError>("Hades läuft gerade"));
    // The refusal must come early enough that plans is still 0.
    EXPECT_EQ(plans, 0);
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
    game.kill();
}

// A program started by hand in the prefix while the copy runs: the source stays, the copy goes.
TEST_F(SteamRelocationTest, AProgramStartedDuringTheCopyKeepsTheSource) {
    install(sharedApps());
    std::optional<ChildProcess> started;
    GameRelocation relocation(session, wine());
    EXPECT_THAT(
        [&] {
            // The program is started from the first progress report, when the check at the
            // beginning has already passed. So only a second check before the source is deleted
            // can notice it.
            relocation.moveGame(library, [&](const MoveProgress&) {
                if (!started)
                    started.emplace(startProcess("Hades.exe"));
            });
        },
        ThrowsMessage<SessionError>("Im Container von Hades läuft gerade Hades.exe – das Original bleibt erhalten, "
                                    "die Kopie wurde wieder entfernt"));
    started->kill();
    started->wait();
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
    EXPECT_EQ(test::readFile(sharedApps() / "common/Hades/x64/Hades.exe"), "exe");
    EXPECT_FALSE(Files::existsOrIsLink(library.steamApps() / "common/Hades"));
    // The shader cache is copied next to the game, so undoing the move has to remove it too, along
    // with any new manifest.
    EXPECT_FALSE(Files::existsOrIsLink(library.steamApps() / "shadercache/1145360"));
    EXPECT_FALSE(Files::existsOrIsLink(manifest(library.steamApps())));
}

TEST_F(SteamRelocationTest, AStopEndsTheCopyAndTheNextMoveResumes) {
    install(sharedApps());
    std::stop_source stop;
    // Requests the stop from within the first report, so the move is already under way when it
    // takes effect.
    auto stopAtStart = [&](const MoveProgress&) { stop.request_stop(); };
    EXPECT_THROW(GameRelocation(session, wine()).moveGame(library, stopAtStart, stop.get_token()), Cancelled);
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
    EXPECT_TRUE(fs::exists(sharedApps() / "common/Hades/x64/Hades.exe"));

    // Whatever the stopped copy left at the target must not block a second attempt, which has to
    // end like an undisturbed move.
    move(library);
    EXPECT_TRUE(fs::exists(library.steamApps() / "common/Hades/x64/Hades.exe"));
    EXPECT_FALSE(fs::exists(sharedApps() / "common/Hades"));
}

TEST_F(SteamRelocationTest, GamesOfOtherStoresDoNotMove) {
    for (const char* kind : {"ubisoft", "gog"}) {
        Recipe other = JSONCoding::decode<Recipe>(test::RecipeText{.kind = kind}.json());
        GameSession otherSession(other, root, {}, [](const std::string&) {});
        // The message shows the store's name with a capital, not the recipe's kind. Building a
        // std::string makes this compare text and not pointers.
        std::string name = kind == std::string("gog") ? "Gog" : "Ubisoft";
        // The refusal also has to work without a progress function.
        EXPECT_THAT([&] { GameRelocation(otherSession, wine()).moveGame(library, nullptr); },
                    ThrowsMessage<SessionError>("Spiele aus " + name + " lassen sich nicht verschieben"));
    }
}

TEST_F(SteamRelocationTest, TheSessionMovesWithItsOwnPlan) {
    install(sharedApps());
    // The test recipe has no graphics profile, so the session cannot plan.
    EXPECT_THAT([&] { session.moveGame(library, nullptr); }, ThrowsMessage<SessionError>("Kein Grafikprofil"));
    EXPECT_TRUE(fs::exists(manifest(sharedApps())));
    EXPECT_TRUE(lines.empty());
}

TEST_F(BattleNetRelocationTest, OutBehindALinkAndBack) {
    install();
    move(library);
    // The old folder becomes a link to the copy, so the path the launcher knows stays valid.
    EXPECT_EQ(Files::linkTarget(gameDir()), copyOnLibrary());
    EXPECT_EQ(test::readFile(copyOnLibrary() / "data/base.idx"), "data");
    EXPECT_EQ(lines, (std::vector<std::string>{"Verschiebe Diablo IV nach T7 …", "Diablo IV liegt jetzt auf T7."}));

    lines.clear();
    move(std::nullopt);
    // linkTarget gives no value for a real folder, so this shows that the link was replaced and
    // the data is back in place.
    EXPECT_FALSE(Files::linkTarget(gameDir()));
    EXPECT_EQ(test::readFile(gameDir() / "data/base.idx"), "data");
    EXPECT_FALSE(fs::exists(copyOnLibrary()));
    EXPECT_EQ(lines, (std::vector<std::string>{"Verschiebe Diablo IV nach Computer …",
                                               "Diablo IV liegt jetzt auf diesem Computer."}));
}

TEST_F(BattleNetRelocationTest, AProgramStartedDuringTheCopyKeepsTheSource) {
    install();
    // The first round interrupts the way out, the second the way back.
    for (bool out : {true, false}) {
        SCOPED_TRACE(out);
        std::optional<ChildProcess> started;
        auto startOnce = [&](const MoveProgress&) {
            if (!started)
                started.emplace(startProcess("Battle.net.exe"));
        };
        EXPECT_THAT(
            [&] { GameRelocation(session, wine()).moveGame(out ? std::optional(library) : std::nullopt, startOnce); },
            ThrowsMessage<SessionError>(HasSubstr("läuft gerade Battle.net.exe – das Original bleibt")));
        started->kill();
        started->wait();
        EXPECT_EQ(test::readFile(gameDir() / "data/base.idx"), "data");
        // After a failed move the game is where it was: a real folder on the way out, still a link
        // on the way back. The copy on the library exists only in the second case, where it is the
        // source.
        EXPECT_EQ(Files::linkTarget(gameDir()).has_value(), !out);
        EXPECT_EQ(fs::exists(copyOnLibrary()), !out);
        // Neither helper name next to the game folder may remain, or a later move would meet old
        // leftovers.
        EXPECT_FALSE(Files::existsOrIsLink(fs::path(gameDir().string() + ".klt-move")));
        EXPECT_FALSE(Files::existsOrIsLink(fs::path(gameDir().string() + ".klt-old")));
        // Completes the move undisturbed, so the second round starts with the game on the library.
        if (out)
            move(library);
    }
}

TEST_F(BattleNetRelocationTest, MovesToWhereTheGameIsDoNothing) {
    install();
    move(std::nullopt);
    move(library);
    lines.clear();
    move(library);
    EXPECT_TRUE(lines.empty());

    // A link to a folder that is no library's counts as on the machine.
    fs::path elsewhere = folder / "elsewhere/Diablo IV";
    fs::create_directories(elsewhere);
    // gameDir() is a link after the earlier move, so this removes the link alone and not the copy
    // behind it.
    fs::remove(gameDir());
    fs::create_directory_symlink(elsewhere, gameDir());
    move(std::nullopt);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(plans, 0);
}

TEST_F(BattleNetRelocationTest, RefusalsBeforeAnythingMoves) {
    // Nothing is installed yet, so this refusal has to be tried before the install below.
    EXPECT_THAT([&] { move(library); }, ThrowsMessage<SessionError>("Diablo IV ist nicht installiert"));
    install();
    {
        // The block limits the process to this one refusal; the later ones must not fail because
        // the game is running.
        ChildProcess game = startProcess("Diablo IV.exe");
        EXPECT_THAT([&] { move(library); }, ThrowsMessage<SessionError>("Diablo IV läuft gerade"));
        game.kill();
    }
    detach();
    EXPECT_THAT([&] { move(library); }, ThrowsMessage<SessionError>("„T7“ ist nicht angesteckt"));
    attach();
    move(library);
    detach();
    // For this store the way back reports the detached drive with the same words as the way out.
    EXPECT_THAT([&] { move(std::nullopt); }, ThrowsMessage<SessionError>("„T7“ ist nicht angesteckt"));
    attach();
    EXPECT_EQ(Files::linkTarget(gameDir()), copyOnLibrary());
}

TEST_F(BattleNetRelocationTest, AGameOnTheLibraryDriveItselfLiesOutsideTheContainer) {
    // The launcher's record names a folder on drive D: itself, so the game is already on the
    // library drive without a link from the container.
    install("D:\\Battle.net\\Diablo IV");
    test::writeFile(library.root() / "Battle.net/Diablo IV/Diablo IV.exe", "exe");
    EXPECT_THAT([&] { move(library); },
                ThrowsMessage<SessionError>("Der Spielordner liegt außerhalb des Containers (" +
                                            (layout.prefix() / "dosdevices/d:/Battle.net/Diablo IV").string() + ")"));
}

// What "product.db" or a crafted link may name: a drive, a system folder, the
// library or its drive link. Either only the game's own folder moves, or the
// move is refused; the library, the launcher and the files outside stay.
TEST_F(BattleNetRelocationTest, ForeignFoldersAreNeverMoved) {
    test::writeFile(folder / "home/user/notes.txt", "mine");
    test::writeFile(library.root() / "Battle.net/other/Game/game.exe", "other");
    const std::string refused =
        " ist ein Laufwerk, ein Systemordner oder die Bibliothek und wird weder verschoben "
        "noch gelöscht";
    struct Case {
        std::string installPath;
        bool movesGameFolder;
    };
    // A bare drive or a folder on Z: is no usable game folder, and the move must fall back to the
    // game's own one. The system folders on C: are refused, also in lower case and with a trailing
    // backslash, since Windows paths ignore case.
    const Case cases[] = {
        {"D:\\", true},
        {"C:\\", true},
        {"C:", true},
        {"Z:" + (folder / "home/user").string(), true},
        {"C:\\Program Files (x86)", false},
        {"C:\\program files (x86)\\", false},
        {"C:\\windows", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installPath);
        install(c.installPath);
        if (c.movesGameFolder) {
            move(library);
            EXPECT_EQ(Files::linkTarget(gameDir()), copyOnLibrary());
            // Moves back so that the checks below and the next round find a real folder again.
            move(std::nullopt);
        } else {
            EXPECT_THAT([&] { move(library); }, ThrowsMessage<SessionError>(HasSubstr(refused)));
        }
        EXPECT_FALSE(Files::linkTarget(gameDir()));
        EXPECT_EQ(test::readFile(folder / "home/user/notes.txt"), "mine");
        EXPECT_EQ(test::readFile(library.root() / "Battle.net/other/Game/game.exe"), "other");
        EXPECT_TRUE(fs::exists(layout.driveC() / "Program Files (x86)/Battle.net/Battle.net.exe"));
    }

    // The game folder turned into a link to the library, its drive link or its Battle.net folder.
    install();
    for (const fs::path& target : {library.root(), layout.prefix() / "dosdevices/d:", library.root() / "Battle.net"}) {
        SCOPED_TRACE(target);
        // remove_all does not follow links: from the second target on it deletes only the link set
        // in the round before, not the library behind it.
        fs::remove_all(gameDir());
        fs::create_directory_symlink(target, gameDir());
        // Returning quietly and refusing are both accepted. What counts is checked afterwards: the
        // link still has its target and the other game's file is intact.
        try {
            move(std::nullopt);  // not a game folder at all for the install state: nothing to move
        } catch (const SessionError& error) {
            EXPECT_THAT(error.what(), HasSubstr(refused));
        }
        EXPECT_EQ(Files::linkTarget(gameDir()), target);
        EXPECT_EQ(test::readFile(library.root() / "Battle.net/other/Game/game.exe"), "other");
    }
}

TEST_F(BattleNetRelocationTest, TwoGamesWithOneFolderNameKeepTheirOwnCopies) {
    // A second fixture inside one test, made so that two games with the same folder name exist at
    // once. TestBody has to be defined because it is pure virtual in googletest's base class.
    struct Other : test::BattleNetGameTest {
        Other() : BattleNetGameTest("diablo-ptr") {}
        void TestBody() override {}
    } other;
    // googletest calls SetUp only for the fixture it runs itself, so the inner one needs the call
    // by hand before it is used.
    other.SetUp();
    other.install();
    // Different content makes a mix-up visible: if both games shared one folder on the library,
    // one of the reads at the end would return the other's text.
    test::writeFile(other.gameDir() / "data/base.idx", "ptr");
    install();

    move(library);
    GameRelocation(other.session, other.wine()).moveGame(library, nullptr);
    EXPECT_NE(copyOnLibrary(), other.copyOnLibrary());
    // Both reads go through the links left at the game folders, so they check the link and the
    // copy behind it together.
    EXPECT_EQ(test::readFile(gameDir() / "data/base.idx"), "data");
    EXPECT_EQ(test::readFile(other.gameDir() / "data/base.idx"), "ptr");
}

}  // namespace
}  // namespace klt
