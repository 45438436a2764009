/*
 * Checks how much disk space is reported for a game and its container. Measured sizes count the
 * blocks a file occupies, not its length, so the tests add up the same blocks with lstat and
 * compare the sums. Steam sizes come from the game's manifest instead, while a Battle.net game is
 * measured in its folder and kept apart from the container's own size. No answer and zero are
 * different results: an unknown size is an empty optional.
 */
#include "RuntimeKit/Stores/DiskUsage.h"

#include "KLTFoundation/JSONCoding.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/ProductDatabase.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// st_blocks counts units of 512 bytes on Linux whatever the block size of the file system, so 8 of
// them are 4096 bytes. lstat measures a link itself and not its target. If it fails, the test is
// marked as failed and the sum goes on with 0.
int64_t blocksOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return int64_t{info.st_blocks} * 512;
}

// The tests vary `kind`, and it decides how the size is found; `via` stays the same even for
// Steam.
Recipe recipeFor(const std::string& kind, const std::string& appId, const std::string& folder) {
    return JSONCoding::decode<Recipe>(test::RecipeText{.kind = kind,
                                                       .appId = appId,
                                                       .installFolder = folder,
                                                       .executable = "Game.exe",
                                                       .via = "battlenet",
                                                       .gameProcess = "Game.exe"}
                                          .json());
}

struct DiskUsageTest : ::testing::Test {
    test::TempFolder folder;
    DataRoot root{folder / "data"};
    GameLayout layout = root.game("game");
};

TEST_F(DiskUsageTest, AllocatedBytesCountBlocksOfRegularFilesOnly) {
    fs::path games = folder / "games";
    int64_t expected = 0;
    // The expected sum is read back from the disk, because the file system chooses how much a file
    // of 1 byte occupies. The hidden and the nested file must count as well.
    for (auto [name, size] : std::vector<std::pair<std::string, size_t>>{
             {"empty", 0}, {"one", 1}, {".hidden", 5000}, {"deep/er/big.bin", 70000}})
        expected += blocksOf(writeFile(games / name, std::string(size, 'x')));
    // Sparse: 64 MiB long, one block written.
    fs::path sparse = games / "sparse.img";
    int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Writes a single byte at the very end, offset 67108863, which leaves a hole before it.
    // Counting lengths would add 64 MiB here.
    ASSERT_EQ(::pwrite(fd, "z", 1, (64 << 20) - 1), 1);
    ::close(fd);
    // Makes sure the file system really left the hole; otherwise the comparison below would not
    // tell blocks from length.
    EXPECT_LT(blocksOf(sparse), 1 << 20);
    expected += blocksOf(sparse);
    // A link to a large folder counts nothing, nor do a FIFO and the skipped folders.
    writeFile(folder / "elsewhere/large.bin", std::string(4 << 20, 'l'));
    fs::create_directory_symlink(folder / "elsewhere", games / "linked");
    ::mkfifo((games / "pipe").c_str(), 0600);
    writeFile(games / "runtime/wine.so", std::string(9000, 'w'));
    writeFile(games / "skip/me.bin", std::string(9000, 's'));

    // The skipped folders are spelled with "..", "." and a trailing slash on purpose: they must be
    // recognised as the folders met on the walk.
    EXPECT_EQ(DiskUsage::allocatedBytes(games, {games / "deep/../runtime", games / "./skip/"}), expected);
    // A link given as the starting point is followed, unlike one met on the way. A missing folder
    // counts as 0.
    EXPECT_EQ(DiskUsage::allocatedBytes(games / "linked"), blocksOf(folder / "elsewhere/large.bin"));
    EXPECT_EQ(DiskUsage::allocatedBytes(folder / "missing"), 0);
}

// A game that creates and removes folders while it is measured: a folder gone
// between its listing and its opening counts nothing, and the walk goes on.
TEST_F(DiskUsageTest, AllocatedBytesCountEverythingThatStaysWhileFoldersComeAndGo) {
    fs::path game = folder / "game";
    int64_t stable = 0;
    for (int index = 0; index < 16; ++index)
        stable += blocksOf(writeFile(game / ("data" + std::to_string(index)) / "pak", std::string(5000, 'd')));
    // Declared before the thread that reads it, so that it outlives the thread.
    std::atomic<bool> done = false;
    std::jthread churn([&] {
        // Eight names are used in turn, so the same folders keep appearing and vanishing. They
        // hold no files and must never change the sum.
        for (int round = 0; !done; ++round) {
            fs::path temporary = game / ("temp" + std::to_string(round % 8));
            std::error_code ignored;
            fs::create_directory(temporary, ignored);
            fs::remove(temporary, ignored);
        }
    });
    int low = 0;
    // Counts the runs whose sum is off. Many runs are needed because a folder has to vanish in the
    // short time between its listing and its opening.
    for (int run = 0; run < 3000; ++run)
        low += DiskUsage::allocatedBytes(game) != stable;
    // Must come before the end of the scope: jthread joins in its destructor, and the loop would
    // otherwise never end.
    done = true;
    EXPECT_EQ(low, 0);
}

TEST_F(DiskUsageTest, SteamGameBytesComeFromTheManifest) {
    Recipe steam = recipeFor("steam", "42", "Game");
    fs::path manifest = layout.driveC() / "Program Files (x86)/Steam/steamapps/appmanifest_42.acf";
    // No manifest yet, so the size is unknown rather than 0.
    EXPECT_EQ(DiskUsage::gameBytes(steam, layout), std::nullopt);
    // One sign is accepted, two are not. Trailing letters and an empty value give no size, nor
    // does a number above the largest int64_t, 9223372036854775807.
    for (auto [value, expected] :
         std::vector<std::pair<std::string, std::optional<int64_t>>>{{"\"12345\"", 12345},
                                                                     {"\"0\"", 0},
                                                                     {"\"+7\"", 7},
                                                                     {"\"-7\"", -7},
                                                                     {"\"12a\"", std::nullopt},
                                                                     {"\"\"", std::nullopt},
                                                                     {"\"+-1\"", std::nullopt},
                                                                     {"\"99999999999999999999\"", std::nullopt}}) {
        writeFile(manifest, "\"AppState\"\n{\n\t\"appid\"\t\t\"42\"\n\t\"SizeOnDisk\"\t\t" + value + "\n}\n");
        EXPECT_EQ(DiskUsage::gameBytes(steam, layout), expected) << value;
    }
    EXPECT_EQ(DiskUsage::gameBytes(recipeFor("battlenet", "42", "Game"), layout), std::nullopt);
    EXPECT_EQ(DiskUsage::gameFolderBytes(steam, layout), std::nullopt);
}

// Steam writes the manifest in any letter case; a detached library has no size to tell.
TEST_F(DiskUsageTest, SteamGameBytesInAnyLetterCaseAndNoneWhileDetached) {
    Recipe steam = recipeFor("steam", "42", "Game");
    const std::string manifest = "\"AppState\"\n{\n\t\"StateFlags\"\t\t\"4\"\n\t\"SizeOnDisk\"\t\t\"777\"\n}\n";
    fs::path mainApps = layout.driveC() / "Program Files (x86)/Steam/SteamApps";
    writeFile(mainApps / "AppManifest_42.ACF", manifest);
    EXPECT_EQ(DiskUsage::gameBytes(steam, layout), 777);
    // Takes away the copy in the container, so the next 777 can come only from the library.
    fs::remove_all(mainApps);

    fs::path library = folder / "drive/Kaltris";
    GameLibraries::save({{"ext-1", "T7", library.string(), std::nullopt, "d"}}, root);
    writeFile(library / "SteamLibrary/SteamApps/appManifest_42.acf", manifest);
    EXPECT_EQ(DiskUsage::gameBytes(steam, layout), 777);
    // Renaming the parent stands for unplugging the drive: the library stays registered, but its
    // path no longer exists.
    fs::rename(folder / "drive", folder / "unplugged");
    EXPECT_EQ(DiskUsage::gameBytes(steam, layout), std::nullopt);
}

TEST_F(DiskUsageTest, BattleNetGameIsCountedApartFromItsContainer) {
    Recipe battlenet = recipeFor("battlenet", "fenris", "Diablo IV");
    fs::path gameDir = layout.driveC() / "Program Files (x86)/Diablo IV";
    // What belongs to the container itself. The database written further down is added once it
    // exists.
    int64_t own = blocksOf(writeFile(layout.root() / "logs/klt.log", std::string(3000, 'l'))) +
                  blocksOf(writeFile(layout.driveC() / "windows/system.dll", std::string(6000, 's')));
    // Left out of both sums, since the container's size does not include its runtime folder.
    writeFile(layout.root() / "runtime/lib/wine.so", std::string(20000, 'r'));
    int64_t game = blocksOf(writeFile(gameDir / "Data/data.001", std::string(50000, 'd')));

    // Not installed: no count of its own, yet left out of the container.
    EXPECT_EQ(DiskUsage::gameFolderBytes(battlenet, layout), std::nullopt);
    EXPECT_EQ(DiskUsage::containerBytes(layout, battlenet), own);
    // Without a recipe there is no game to leave out, so its folder counts as part of the
    // container.
    EXPECT_EQ(DiskUsage::containerBytes(layout), own + game);

    // Installed and moved out behind a link: measured at the target, never in the container.
    fs::path library = folder / "drive/Kaltris";
    GameLibraries::save({{"ext-1", "T7", library.string(), std::nullopt, "d"}}, root);
    fs::create_directories(layout.prefix() / "dosdevices");
    fs::create_directory_symlink(library, layout.prefix() / "dosdevices/d:");
    fs::create_directories(library / "Battle.net");
    fs::rename(gameDir, library / "Battle.net/Diablo IV");
    // The link takes the folder's old place, so the C: path in the product database still leads to
    // the game.
    fs::create_directory_symlink(library / "Battle.net/Diablo IV", gameDir);
    // The executable completes the installation together with the playable entry written next, and
    // its blocks add to the game's sum.
    game += blocksOf(writeFile(library / "Battle.net/Diablo IV/Game.exe", std::string(9000, 'g')));
    writeFile(layout.driveC() / "ProgramData/Battle.net/Agent/product.db",
              test::productDatabase({{"fenris", "fenris", "C:\\Program Files (x86)\\Diablo IV", true, true}}));
    own += blocksOf(layout.driveC() / "ProgramData/Battle.net/Agent/product.db");

    EXPECT_EQ(DiskUsage::gameFolderBytes(battlenet, layout), game);
    EXPECT_EQ(DiskUsage::containerBytes(layout, battlenet), own);
    // Even without a recipe the game no longer counts, because the walk through drive C does not
    // follow the link that now stands in its place.
    EXPECT_EQ(DiskUsage::containerBytes(layout), own);
}

}  // namespace
}  // namespace klt
