/*
 * Checks how a game container comes to use one Steam installation shared below root.
 * SharedSteam::links names the pairs of local and shared folders, and adopt turns the local ones
 * into symbolic links, first taking over or merging an installation it finds there. The tests
 * build real folders, call adopt and then look at link targets, file contents and log lines. The
 * last test covers the registry entries derived from the shared login file.
 */
#include "RuntimeKit/Stores/SharedSteam.h"

#include "Platform/Files.h"
#include "Support/GameContainerTest.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

// The container id "hades" reappears in the expected log lines.
struct SharedSteamFixture : test::GameContainerTest {
    SharedSteamFixture() : GameContainerTest({.id = "hades"}) {}

    // Collects over the whole test, so a check after several adopt calls sees the lines of all of
    // them.
    std::vector<std::string> lines;
    LogSink log = [this](const std::string& line) { lines.push_back(line); };

    // The place inside the prefix that has to end up as a link to sharedSteam().
    fs::path localSteam() const { return layout.driveC() / "Program Files (x86)/Steam"; }
    fs::path sharedSteam() const { return SharedSteam::root(root) / "Program Files"; }
};

TEST_F(SharedSteamFixture, LinksOfAPrefix) {
    auto links = SharedSteam::links(root, layout, "crossover", {.steam = true, .ubisoft = true});
    // The checks below index up to 3, so a wrong size has to end the test here. Steam's two links
    // come first, then Ubisoft's two.
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0], (SharedSteam::Link{"Steam", localSteam(), sharedSteam(), true}));
    EXPECT_EQ(links[1].local, layout.driveC() / "users/crossover/AppData/Local/Steam");
    EXPECT_EQ(links[2].shared, SharedSteam::ubisoftRoot(root) / "Program Files");
    EXPECT_EQ(links[3].local, layout.driveC() / "users/crossover/AppData/Local/Ubisoft Game Launcher");
    EXPECT_TRUE(SharedSteam::links(root, layout, "crossover", {}).empty());
}

TEST_F(SharedSteamFixture, FreshPrefixGetsLinksAndEmptySharedFolders) {
    SharedSteam::adopt(root, layout, "crossover", {.steam = true}, log);  // no drive_c yet: nothing
    EXPECT_FALSE(fs::exists(sharedSteam()));

    // adopt only acts once drive_c exists; the call above left even the shared folder uncreated.
    fs::create_directories(layout.driveC());
    SharedSteam::adopt(root, layout, "crossover", {.steam = true}, log);
    EXPECT_EQ(Files::linkTarget(localSteam()), sharedSteam());
    EXPECT_TRUE(fs::is_directory(sharedSteam()));
    // The target of the AppData link is created too, so neither link dangles.
    EXPECT_TRUE(fs::is_directory(SharedSteam::root(root) / "LocalAppData"));
    // Linking without an own installation to take over is silent.
    EXPECT_TRUE(lines.empty());

    SharedSteam::adopt(root, layout, "crossover", {.steam = true}, log);  // idempotent
    EXPECT_EQ(Files::linkTarget(localSteam()), sharedSteam());
}

TEST_F(SharedSteamFixture, OwnInstallationBecomesTheSharedOne) {
    // The shared side has no real content, so the local files move in as they are instead of being
    // merged.
    test::writeFile(localSteam() / "steam.exe", "exe");
    fs::create_directories(sharedSteam());
    test::writeFile(sharedSteam() / ".DS_Store", "");  // counts as empty
    SharedSteam::adopt(root, layout, "crossover", {.steam = true}, log);
    EXPECT_EQ(test::readFile(sharedSteam() / "steam.exe"), "exe");
    EXPECT_EQ(Files::linkTarget(localSteam()), sharedSteam());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Steam (Program Files) von hades wird zum gemeinsamen Steam");
}

// When both sides have content, the shared file wins and only what is missing there is added.
// Manifest 1 exists twice and stays "shared", while manifest 2, the game New and the shader cache
// are carried over. The local versions of manifest 1 and of Old stay available in the backup.
TEST_F(SharedSteamFixture, OwnInstallationIsMergedAndSetAside) {
    test::writeFile(sharedSteam() / "steamapps/appmanifest_1.acf", "shared");
    test::writeFile(sharedSteam() / "steamapps/common/Old/x", "x");
    test::writeFile(localSteam() / "steamapps/appmanifest_1.acf", "local");
    test::writeFile(localSteam() / "steamapps/appmanifest_2.acf", "new");
    test::writeFile(localSteam() / "steamapps/common/New/game.exe", "g");
    test::writeFile(localSteam() / "steamapps/common/Old/y", "y");
    test::writeFile(localSteam() / "steamapps/shadercache/2/cache", "c");

    SharedSteam::adopt(root, layout, "crossover", {.steam = true}, log);
    EXPECT_EQ(test::readFile(sharedSteam() / "steamapps/appmanifest_1.acf"), "shared");
    EXPECT_EQ(test::readFile(sharedSteam() / "steamapps/appmanifest_2.acf"), "new");
    EXPECT_TRUE(fs::exists(sharedSteam() / "steamapps/common/New/game.exe"));
    EXPECT_TRUE(fs::exists(sharedSteam() / "steamapps/shadercache/2/cache"));
    fs::path backup = layout.root() / "steam-vorher/Program Files";
    EXPECT_EQ(test::readFile(backup / "steamapps/appmanifest_1.acf"), "local");
    EXPECT_TRUE(fs::exists(backup / "steamapps/common/Old/y"));
    EXPECT_EQ(Files::linkTarget(localSteam()), sharedSteam());
    // Compares the complete log: New is reported, while Old, the manifests and the shader cache
    // get no line of their own.
    EXPECT_EQ(lines, (std::vector<std::string>{"  New → gemeinsame Steam-Bibliothek",
                                               "Eigenes Steam von hades abgelegt unter " + backup.string()}));

    // A second own installation in the same container gets a time suffix.
    fs::remove(localSteam());
    // The link has just been removed, so this creates a real folder again. Through the link the
    // file would have landed in the shared installation.
    test::writeFile(localSteam() / "steam.exe", "again");
    SharedSteam::adopt(root, layout, "crossover", {.steam = true}, log);
    int backups = 0;
    // The first backup is called "Program Files" without a hyphen and is not counted, so the
    // result is 1 although two backups exist.
    for (const auto& entry : fs::directory_iterator(layout.root() / "steam-vorher"))
        backups += entry.path().filename().string().starts_with("Program Files-") ? 1 : 0;
    EXPECT_EQ(backups, 1);
}

TEST_F(SharedSteamFixture, StaleLinksArePointedAtTheSharedFolder) {
    // create_symlink does not create missing parent folders; the target, however, need not exist.
    fs::create_directories(localSteam().parent_path());
    fs::create_symlink("/old/data/root/Stores/Steam/Program Files", localSteam());
    fs::create_directories(layout.driveC() / "users/crossover/AppData/Local");
    // Spelled differently, but this names the right folder already.
    fs::create_symlink(SharedSteam::root(root).string() + "/./LocalAppData/",
                       layout.driveC() / "users/crossover/AppData/Local/Steam");
    SharedSteam::adopt(root, layout, "crossover", {.steam = true}, log);
    EXPECT_EQ(Files::linkTarget(localSteam()), sharedSteam());
    // Compares the raw link text: a link that already leads to the shared folder is left exactly
    // as it was, not rewritten in a tidier form.
    EXPECT_EQ(Files::linkTarget(layout.driveC() / "users/crossover/AppData/Local/Steam"),
              SharedSteam::root(root).string() + "/./LocalAppData/");
}

TEST_F(SharedSteamFixture, AutoLoginFromTheMostRecentAccount) {
    struct Case {
        const char* text;
        std::optional<std::string> account;
    };
    // The account marked MostRecent "1" wins even when it comes second and its key is in lower
    // case. Without any such mark the first account is taken, and without accounts there is none.
    const Case cases[] = {
        {"\"users\"\n{\n\t\"1\"\n\t{\n\t\t\"AccountName\"\t\t\"anna\"\n\t\t\"MostRecent\"\t\t\"0\"\n\t}\n"
         "\t\"2\"\n\t{\n\t\t\"accountname\"\t\t\"ben\"\n\t\t\"MostRecent\"\t\t\"1\"\n\t}\n}\n",
         "ben"},
        {"\"AccountName\" \"anna\"\n\"AccountName\" \"ben\"\n", "anna"},
        {"\"users\" { }\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedSteam::mostRecentAccount(c.text), c.account) << c.text;

    // Has to run before the login file is written: without that file there is no account and
    // therefore no entry.
    EXPECT_TRUE(SharedSteam::registry(root).empty());
    test::writeFile(sharedSteam() / "config/loginusers.vdf", cases[0].text);
    auto entries = SharedSteam::registry(root);
    ASSERT_EQ(entries.size(), 2u);
    // The name is "ben", the MostRecent account of the first case, written as a string value; the
    // second entry is a number.
    EXPECT_EQ(entries[0], (Action::RegistryEntry{"HKEY_CURRENT_USER\\Software\\Valve\\Steam", "AutoLoginUser", "sz",
                                                 JSONValue::string("ben")}));
    EXPECT_EQ(entries[1].name, "RememberPassword");
    EXPECT_EQ(entries[1].type, "dword");
    EXPECT_EQ(entries[1].value, JSONValue::number("1"));
}

}  // namespace
}  // namespace klt
