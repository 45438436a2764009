// klt status over fixture containers and libraries.
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/ProductDatabase.h"
#include "kltTests/GameCommandTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace klt {
namespace {

namespace fs = std::filesystem;

struct StatusCommandTest : test::GameCommandTest {
    // Stands for the external drive: renaming this folder away detaches the library inside it.
    fs::path drive = temp / "drive";
    ExternalLibrary library{"ext-1", "T7", (drive / "Kaltris").string(), std::nullopt, "d"};
    // The Steam library inside the prefix. Here it is a plain folder in the container, so it goes
    // with the container between cases.
    fs::path mainApps = layout.driveC() / "Program Files (x86)/Steam/steamapps";

    // StateFlags 4 is installed, 1026 an update in progress with a quarter downloaded.
    static void installSteamGame(const fs::path& steamApps, const std::string& flags = "4") {
        // The byte counts are the same for all flags: 50 of 200 gives the 25 % of the download
        // cases, while with flags 4 the game counts as installed and they do not show.
        test::writeFile(steamApps / "appmanifest_1234.acf",
                        "\"AppState\"\n{\n\t\"StateFlags\"\t\t\"" + flags +
                            "\"\n\t\"BytesToDownload\"\t\t\"200\"\n\t\"BytesDownloaded\"\t\t\"50\"\n}\n");
        test::writeFile(steamApps / "common/Game/game.exe", "exe");
    }
};

// One container and one library are laid out anew for each case, and arrange adds what sets the
// case apart.
TEST_F(StatusCommandTest, LinesByStoreAndWhereTheGameLies) {
    const std::string onMac = "Steam-Bibliothek: " + mainApps.string() + "\n";
    const struct {
        std::string name;
        std::string kind;
        std::function<void()> arrange;
        std::string output;
    } cases[] = {
        {"nothing", "steam", [] {}, "nicht installiert\nSteam-Bibliothek: –\n"},
        {"downloading", "steam", [&] { installSteamGame(mainApps, "1026"); }, "wird geladen: 25 %\n" + onMac},
        {"on the computer", "steam", [&] { installSteamGame(mainApps); },
         "installiert – auf diesem Computer\n" + onMac},
        {"on the library", "steam", [&] { installSteamGame(library.steamApps()); },
         "installiert – auf „T7“\nSteam-Bibliothek: " + library.steamApps().string() + "\n"},
        {"library detached", "steam",
         [&] {
             // The order matters: the game is put on the library and the library is remembered for
             // the container while the drive is there. Only then does the drive go, so status can
             // name the missing library instead of saying that nothing is installed.
             installSteamGame(library.steamApps());
             GameLibraries::remember(library.id, layout);
             fs::rename(drive, temp / "unplugged");
         },
         "Speicherort „T7“ nicht angesteckt\nSteam-Bibliothek: –\n"},
        // Another kind is looked up like Steam, never counts as installed and has no library line.
        {"other kind", "ubisoft", [&] { installSteamGame(mainApps); }, "wird geladen: 25 %\n"},
        {"Battle.net, nothing", "battlenet", [] {}, "nicht installiert\n"},
        {"Battle.net on the library", "battlenet",
         [&] {
             // The database places the game at C:\Game, and that folder is a link to the library.
             // The answer "T7" therefore depends on where the link leads, not on the path in the
             // database.
             test::writeFile(layout.driveC() / "ProgramData/Battle.net/Agent/product.db",
                             test::productDatabase({{"1234", "", "C:\\Game", true, true}}));
             test::writeFile(drive / "Kaltris/Battle.net/Game/game.exe", "exe");
             fs::create_directory_symlink(drive / "Kaltris/Battle.net/Game", layout.driveC() / "Game");
         },
         "installiert – auf „T7“\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Container, drive and the renamed drive all go, so no game or link of an earlier case can
        // change the answer.
        fs::remove_all(layout.root());
        fs::remove_all(drive);
        fs::remove_all(temp / "unplugged");
        // Makes drive C: as well, so a case can place a link in it. Without further files this is
        // a prefix with no game.
        fs::create_directories(layout.driveC() / "Program Files (x86)");
        // The folder must exist for the library to count as attached.
        fs::create_directories(library.path);
        GameLibraries::save({library}, data);
        recipe.store.kind = c.kind;
        // Runs after the reset, which would otherwise delete what it lays out.
        c.arrange();
        const test::KltResult result = klt({"status", "ember"});
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.errors, "");
        // A missing game or a detached drive is an answer and not a failure, so the status is 0 in
        // every case.
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
}  // namespace klt
