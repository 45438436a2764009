/*
 * Checks the functions that choose by a recipe's store kind: which adapter serves it, which
 * process and command belong to it, what name is shown and what state the game is in. An unknown
 * kind falls back to Steam for the adapter and the open command, but has no launcher process and
 * never counts as installed. The state tests share a data root with one saved library, and detach
 * it by renaming its folder between two lookups.
 */
#include "RuntimeKit/Stores/Stores.h"

#include "KLTFoundation/JSONCoding.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/ProductDatabase.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

// storeArgs is raw JSON spliced into the recipe, not a list of arguments, so it starts with its
// own comma, as in the calls below.
Recipe recipeOf(const std::string& kind, const std::string& storeArgs = "") {
    return JSONCoding::decode<Recipe>(test::RecipeText{.kind = kind, .launchExtra = storeArgs}.json());
}

TEST(StoresTest, KindsMapToAdaptersProcessesAndNames) {
    EXPECT_EQ(Stores::adapter(recipeOf("battlenet"))->kind(), "battlenet");
    // Checks the type as well, since kind() is only a string the adapter reports about itself.
    EXPECT_NE(dynamic_cast<BattleNetAdapter*>(Stores::adapter(recipeOf("battlenet")).get()), nullptr);
    for (const char* kind : {"steam", "Steam", "battle.net", "ubisoft"})
        EXPECT_EQ(Stores::adapter(recipeOf(kind))->kind(), "steam") << kind;

    EXPECT_EQ(Stores::launcherProcess("steam"), "steam.exe");
    EXPECT_EQ(Stores::launcherProcess("battlenet"), "Battle.net.exe");
    // No fallback here: the kind must match exactly, although "Steam" still gets the Steam adapter
    // above.
    EXPECT_EQ(Stores::launcherProcess("Steam"), std::nullopt);
    EXPECT_EQ(Stores::launcherProcess("ubisoft"), std::nullopt);

    // Apart from "battlenet", names are capitalised word by word and the rest is lowered, so "EPIC
    // games" becomes "Epic Games". A letter after a digit or hyphen starts a word ("1St"), one
    // after an apostrophe inside a word does not ("O'neil"), but after a leading apostrophe it
    // does ("'Til").
    const std::pair<const char*, const char*> names[] = {
        {"steam", "Steam"},
        {"battlenet", "Battle.net"},
        {"Steam", "Steam"},
        {"ubisoft", "Ubisoft"},
        {"ubisoft connect", "Ubisoft Connect"},
        {"EPIC games", "Epic Games"},
        {"ubisoft-connect", "Ubisoft-Connect"},
        {"über store", "Über Store"},
        {"", ""},
        {"2k games", "2K Games"},
        {"1st", "1St"},
        {"o'neil", "O'neil"},
        {"'til", "'Til"},
        {"42", "42"},
    };
    for (const auto& [kind, name] : names)
        EXPECT_EQ(Stores::displayName(kind), name) << kind;
}

TEST(StoresTest, OpenCommands) {
    EXPECT_EQ(Stores::openCommand(recipeOf("steam", R"(, "storeArgs": ["-silent"])")),
              (std::vector<std::string>{"C:\\Program Files (x86)\\Steam\\steam.exe", "-silent", "steam://open/main"}));
    EXPECT_EQ(Stores::openCommand(recipeOf("other")),
              (std::vector<std::string>{"C:\\Program Files (x86)\\Steam\\steam.exe", "steam://open/main"}));
    EXPECT_EQ(Stores::openCommand(recipeOf("battlenet")),
              (std::vector<std::string>{"C:\\Program Files (x86)\\Battle.net\\Battle.net.exe"}));
    EXPECT_EQ(Stores::openCommand(recipeOf("battlenet", R"(, "storeArgs": ["--a", "--b"])")),
              (std::vector<std::string>{"C:\\Program Files (x86)\\Battle.net\\Battle.net.exe", "--a", "--b"}));
}

// The members build on each other in this order: the root needs the folder, the layout the root,
// and the library its path.
struct StoresStateTest : ::testing::Test {
    test::TempFolder folder;
    DataRoot root{folder / "data"};
    GameLayout layout = root.game("game");
    fs::path libraryPath = folder / "drive/Kaltris";
    ExternalLibrary library{"ext-1", "T7", libraryPath.string(), std::nullopt, "d"};

    void SetUp() override {
        fs::create_directories(layout.driveC() / "Program Files (x86)");
        // installState() is given no libraries, so the library has to be saved in the data root to
        // be found.
        GameLibraries::save({library}, root);
    }
    // The byte counts are fixed, so progress is 50 / 200 = 0.25 whenever the manifest can be read,
    // whatever the flags say.
    void installSteamGame(const fs::path& steamApps, const std::string& flags = "4") {
        test::writeFile(steamApps / "appmanifest_1234.acf", "\"AppState\"\n{\n\t\"StateFlags\"\t\t\"" + flags +
                                                                "\"\n\t\"BytesToDownload\"\t\t\"200\"\n"
                                                                "\t\"BytesDownloaded\"\t\t\"50\"\n}\n");
        test::writeFile(steamApps / "common/Game/game.exe", "exe");
    }
    // Battle.net's record of the game "1234" in the folder "C:\Game" that a move replaced by a link.
    void moveBattleNetGame() {
        test::writeFile(layout.driveC() / "ProgramData/Battle.net/Agent/product.db",
                        test::productDatabase({{"1234", "", "C:\\Game", true, true}}));
        test::writeFile(libraryPath / "Battle.net/Game/game.exe", "exe");
        fs::create_directory_symlink(libraryPath / "Battle.net/Game", layout.driveC() / "Game");
    }
};

TEST_F(StoresStateTest, SteamGames) {
    fs::path mainApps = layout.driveC() / "Program Files (x86)/Steam/steamapps";
    EXPECT_EQ(Stores::installState(recipeOf("steam"), layout), Stores::InstallState{});
    installSteamGame(mainApps, "1026");
    // The fields are, in order: installed, progress, the name of a detached library, and the name
    // of the library that holds the game.
    EXPECT_EQ(Stores::installState(recipeOf("steam"), layout), (Stores::InstallState{false, 0.25}));
    installSteamGame(mainApps);
    EXPECT_EQ(Stores::installState(recipeOf("steam"), layout), (Stores::InstallState{true, 0.25}));
    // Another kind is looked up like Steam but never installed.
    EXPECT_EQ(Stores::installState(recipeOf("ubisoft"), layout), (Stores::InstallState{false, 0.25}));
}

TEST_F(StoresStateTest, SteamGameOnAnAttachedAndADetachedLibrary) {
    installSteamGame(library.steamApps());
    EXPECT_EQ(Stores::installState(recipeOf("steam"), layout), (Stores::InstallState{true, 0.25, std::nullopt, "T7"}));
    // The manifest went with the folder, so progress is gone too. Nothing in the container's Steam
    // folder names the library; the lookup made while it was attached is what keeps "T7" known.
    fs::rename(libraryPath, folder / "drive/unplugged");
    EXPECT_EQ(Stores::installState(recipeOf("steam"), layout), (Stores::InstallState{false, std::nullopt, "T7", "T7"}));
}

TEST_F(StoresStateTest, BattleNetGameMovedToTheLibrary) {
    moveBattleNetGame();
    EXPECT_EQ(Stores::installState(recipeOf("battlenet"), layout),
              (Stores::InstallState{true, std::nullopt, std::nullopt, "T7"}));
    // The link at C:\Game now leads nowhere: the game is not installed, but still belongs to "T7".
    fs::rename(libraryPath, folder / "drive/unplugged");
    EXPECT_EQ(Stores::installState(recipeOf("battlenet"), layout),
              (Stores::InstallState{false, std::nullopt, "T7", "T7"}));
}

}  // namespace
}  // namespace klt
