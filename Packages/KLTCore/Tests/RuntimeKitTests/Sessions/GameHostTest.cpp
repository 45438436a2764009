/*
 * Checks the application bundle that is generated for each game, with its Info.plist and optional
 * icon. prepare() derives the folder name from the recipe's title, writes the property list and
 * copies the first icon source it finds. Since it may run before each start, much of the testing
 * is about leaving unchanged files alone. The tests change the recipe or the package icon between
 * calls and compare the files on disk.
 */
#include "RuntimeKit/Sessions/GameHost.h"

#include "Platform/Folders.h"
#include "RuntimeKit/Sessions/PropertyList.h"
#include "Support/GameContainerTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

class GameHostTest : public test::GameContainerTest {
protected:
    GameHostTest()
        : GameContainerTest({.id = "witcher3",
                             .version = 7,
                             .title = "The Witcher 3: Wild Hunt",
                             .executable = "bin/x64/witcher3.exe"}) {}

    // The path contains the id and version given in the constructor, witcher3 and 7, so it must
    // change together with them.
    fs::path packageIcon() const { return folder / "standard/Catalog/games/witcher3/7/icon.icns"; }

    // The package icon lives in the standard data root, whatever data root the caller uses.
    test::ScopedEnv standardRoot{"KLT_DATA_ROOT", (folder / "standard").c_str()};
};

// Sets the file's modification time far back and returns its inode, so that
// a later rewrite shows even within the clock's resolution.
ino_t age(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_ino;
}

// Counts a file as untouched only if both signs agree. Replacing it by a rename gives a new inode,
// and rewriting it in place gives a fresh time. age() goes back 365 days and the limit here is
// 300, so the margin is far wider than any test run.
bool untouched(const fs::path& file, ino_t inode) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && info.st_ino == inode &&
           fs::last_write_time(file) < fs::file_time_type::clock::now() - std::chrono::hours(24 * 300);
}

TEST_F(GameHostTest, BundleNameAndExecutable) {
    // Slashes and colons each become a hyphen, then .app is appended. So ../.. turns into ..-..
    // and finally ..-...app, a plain name that cannot climb out of the GameHost folder.
    const std::pair<std::string, std::string> titles[] = {
        {"The Witcher 3: Wild Hunt", "The Witcher 3- Wild Hunt.app"},
        {"AC/DC: Live", "AC-DC- Live.app"},
        {"../..", "..-...app"},
        {"..", "...app"},
    };
    for (const auto& [title, name] : titles) {
        recipe.title = title;
        EXPECT_EQ(GameHost::bundleURL(recipe, layout), layout.root() / "GameHost" / name) << title;
    }
    // The name is the last part between forward slashes, with trailing slashes ignored. A
    // backslash does not separate, so bin\x64\g.exe stays whole, and input without any part, such
    // as / or the empty string, comes back unchanged.
    const std::pair<std::string, std::string> executables[] = {
        {"bin/x64/witcher3.exe", "witcher3.exe"},
        {"game.exe", "game.exe"},
        {"bin\\x64\\g.exe", "bin\\x64\\g.exe"},
        {"Game/", "Game"},
        {"//a//b.exe", "b.exe"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& [executable, name] : executables) {
        recipe.store.executable = executable;
        EXPECT_EQ(GameHost::exeName(recipe), name) << executable;
    }
}

TEST_F(GameHostTest, WritesTheBundle) {
    fs::path bundle = GameHost::prepare(recipe, layout);

    EXPECT_EQ(bundle, layout.root() / "GameHost/The Witcher 3- Wild Hunt.app");
    EXPECT_TRUE(fs::is_directory(bundle / "Contents/MacOS"));
    // The property list names witcher3.exe as its executable, yet prepare() puts no program into
    // MacOS.
    EXPECT_TRUE(fs::is_empty(bundle / "Contents/MacOS"));
    EXPECT_EQ(test::names(bundle / "Contents/Resources"), std::vector<std::string>{});
    // Compares the complete text, so the key order, the tabs and the final newline are fixed as
    // well. The recipe's version 7 fills both version keys, and CFBundleIconFile is absent because
    // no icon was found.
    EXPECT_EQ(readFile(bundle / "Contents/Info.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>CFBundleDisplayName</key>\n\t<string>The Witcher 3: Wild Hunt</string>\n"
              "\t<key>CFBundleExecutable</key>\n\t<string>witcher3.exe</string>\n"
              "\t<key>CFBundleIdentifier</key>\n\t<string>app.kaltris.game.witcher3</string>\n"
              "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
              "\t<key>CFBundleName</key>\n\t<string>The Witcher 3: Wild Hunt</string>\n"
              "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
              "\t<key>CFBundleShortVersionString</key>\n\t<string>7</string>\n"
              "\t<key>CFBundleVersion</key>\n\t<string>7</string>\n"
              "\t<key>LSApplicationCategoryType</key>\n\t<string>public.app-category.games</string>\n"
              "\t<key>LSMinimumSystemVersion</key>\n\t<string>14.0</string>\n"
              "\t<key>LSSupportsGameMode</key>\n\t<true/>\n"
              "\t<key>NSHighResolutionCapable</key>\n\t<true/>\n"
              "\t<key>NSPrincipalClass</key>\n\t<string>WineApplication</string>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST_F(GameHostTest, IconFromThePackageFirstThenBesideTheProgram) {
    // The order is the priority: the package's icon comes before the one in the program's folder.
    EXPECT_EQ(GameHost::iconSources(recipe),
              (std::vector<fs::path>{packageIcon(), *Folders::programFolder() / "AppIcon.icns"}));

    writeFile(packageIcon(), "icns 1");
    fs::path bundle = GameHost::prepare(recipe, layout);
    EXPECT_EQ(readFile(bundle / "Contents/Resources/GameIcon.icns"), "icns 1");
    EXPECT_THAT(readFile(bundle / "Contents/Info.plist"),
                HasSubstr("\t<key>CFBundleIconFile</key>\n\t<string>GameIcon</string>\n"));

    // Without a source the bundle keeps the icon it has, but no longer names it.
    fs::remove(packageIcon());
    // The property list is written anew here, although the icon file in the bundle stays.
    GameHost::prepare(recipe, layout);
    EXPECT_EQ(readFile(bundle / "Contents/Resources/GameIcon.icns"), "icns 1");
    EXPECT_THAT(readFile(bundle / "Contents/Info.plist"), Not(HasSubstr("CFBundleIconFile")));
}

TEST_F(GameHostTest, RewrittenOnlyWhenWhatItShowsChanges) {
    writeFile(packageIcon(), "icns 1");
    fs::path bundle = GameHost::prepare(recipe, layout);
    fs::path info = bundle / "Contents/Info.plist", icon = bundle / "Contents/Resources/GameIcon.icns";
    // Both files are aged together, so each later step can show which of the two it rewrote.
    ino_t infoInode = age(info), iconInode = age(icon);

    EXPECT_EQ(GameHost::prepare(recipe, layout), bundle);
    EXPECT_TRUE(untouched(info, infoInode));
    EXPECT_TRUE(untouched(icon, iconInode));

    // A new icon with the same name changes no line of the property list, so only the icon may be
    // written.
    writeFile(packageIcon(), "icns 2");
    GameHost::prepare(recipe, layout);
    EXPECT_EQ(readFile(icon), "icns 2");
    EXPECT_FALSE(untouched(icon, iconInode));
    EXPECT_TRUE(untouched(info, infoInode));

    // This is the reverse case: a different executable changes the property list text and nothing
    // else.
    recipe.store.executable = "bin/x64/witcher3_dx12.exe";
    GameHost::prepare(recipe, layout);
    EXPECT_THAT(readFile(info), HasSubstr("<string>witcher3_dx12.exe</string>"));
    EXPECT_FALSE(untouched(info, infoInode));

    // A new title makes a new bundle; the old one stays.
    recipe.title = "The Witcher 3";
    EXPECT_EQ(GameHost::prepare(recipe, layout), layout.root() / "GameHost/The Witcher 3.app");
    EXPECT_EQ(test::names(layout.root() / "GameHost"),
              (std::vector<std::string>{"The Witcher 3- Wild Hunt.app", "The Witcher 3.app"}));
}

TEST_F(GameHostTest, HostileTitleStaysInsideTheXMLAndTheFolder) {
    // The title combines path steps, quotes, markup, an already escaped ampersand and a line
    // break. The folder name only swaps its slashes, while the property list must escape the
    // markup.
    recipe.title = "\"../../x\" <key>&amp;</key>\n..";
    fs::path bundle = GameHost::prepare(recipe, layout);
    EXPECT_EQ(bundle.parent_path(), layout.root() / "GameHost");
    EXPECT_EQ(test::names(layout.root() / "GameHost"),
              std::vector<std::string>{"\"..-..-x\" <key>&amp;<-key>\n...app"});
    // The ampersand is escaped again, &amp; becoming &amp;amp;, so a reader gets back exactly the
    // original title. Quotes may stay as they are inside element text.
    EXPECT_THAT(
        readFile(bundle / "Contents/Info.plist"),
        HasSubstr("\t<key>CFBundleName</key>\n\t<string>\"../../x\" &lt;key&gt;&amp;amp;&lt;/key&gt;\n..</string>\n"
                  "\t<key>CFBundlePackageType</key>\n"));

    // A title the property list cannot hold makes no folder at all.
    recipe.title = std::string("x\0/../y", 7);
    // The title was built with an explicit length of 7 because a plain literal would end at the
    // zero byte. U+0000 cannot occur in XML, not even escaped, so prepare() has to throw.
    EXPECT_THAT([&] { GameHost::prepare(recipe, layout); },
                ThrowsMessage<PropertyList::Error>(
                    "Die Eigenschaftsliste kann nicht geschrieben werden: Der Wert von „CFBundleDisplayName“ "
                    "enthält das Zeichen U+0000, das XML nicht darstellen kann"));
    // Still only the bundle from the first half: the text must be produced before a folder is
    // created.
    EXPECT_EQ(test::names(layout.root() / "GameHost").size(), 1u);
}

}  // namespace
}  // namespace klt
