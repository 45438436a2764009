/*
 * Pins down where data lives: how the root is chosen from environment variables, which folders
 * hang below it and which game ids may become a folder name. The layout tests use the made-up root
 * /r and create nothing there, so they compare computed paths alone.
 */
#include "KLTFoundation/DataRoot.h"

#include "Platform/Error.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace klt {
namespace {

using test::ScopedEnv;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(DataRootTest, StandardFollowsTheEnvironment) {
    // HOME is fixed and XDG_DATA_HOME is unset, so the expected default does not depend on the
    // machine running the test.
    ScopedEnv home("HOME", "/home/anna");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    struct Case {
        const char* value;
        std::filesystem::path expected;
    };
    // An unset and an empty variable both lead to the default below HOME. A leading "~" is
    // replaced by HOME, and a relative path is taken from the current folder.
    const Case cases[] = {
        {nullptr, "/home/anna/.local/share/Kaltris"},
        {"", "/home/anna/.local/share/Kaltris"},
        {"~/x", "/home/anna/x"},
        {"/Volumes/Meine Spiele/Kaltris", "/Volumes/Meine Spiele/Kaltris"},
        {"relativ/kaltris", std::filesystem::current_path() / "relativ/kaltris"},
    };
    for (const Case& c : cases) {
        ScopedEnv root("KLT_DATA_ROOT", c.value);
        EXPECT_EQ(DataRoot::standard().url(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(DataRootTest, SharedFoldersAndContainerPaths) {
    DataRoot root("/r");
    EXPECT_EQ(root.engines(), "/r/Engines");
    EXPECT_EQ(root.components(), "/r/Components");
    EXPECT_EQ(root.catalogCache(), "/r/Catalog");
    EXPECT_EQ(root.downloads(), "/r/Downloads");

    GameLayout game = root.game("cyberpunk-2077");
    EXPECT_EQ(game.root(), "/r/Games/cyberpunk-2077");
    EXPECT_EQ(game.prefix(), "/r/Games/cyberpunk-2077/prefix");
    EXPECT_EQ(game.driveC(), "/r/Games/cyberpunk-2077/prefix/drive_c");
    EXPECT_EQ(game.home(), "/r/Games/cyberpunk-2077/home");
    EXPECT_EQ(game.logs(), "/r/Games/cyberpunk-2077/logs");
    EXPECT_EQ(game.cache(), "/r/Games/cyberpunk-2077/cache");
    EXPECT_EQ(game.shaderCache(), "/r/Games/cyberpunk-2077/shader-cache");
    EXPECT_EQ(game.tmp(), "/r/Games/cyberpunk-2077/tmp");
    EXPECT_EQ(game.downloads(), "/r/Games/cyberpunk-2077/downloads");
    EXPECT_EQ(game.journal(), "/r/Games/cyberpunk-2077/journal.json");
    EXPECT_EQ(game.state(), "/r/Games/cyberpunk-2077/state.json");
    EXPECT_EQ(game.dataRoot(), root);
    // With the trailing slash the path ends in an empty component, so going up two plain parent
    // steps would stop at /r/Games instead of /r.
    EXPECT_EQ(GameLayout("/r/Games/x/").dataRoot(), root);
}

TEST(DataRootTest, RefusesGameIdsThatAreNotOneFolderName) {
    DataRoot root("/r");
    // Joined to the Games folder, "" and "." would name that folder itself, ".." its parent, and
    // "/abs" would replace the whole path.
    for (const std::string id : {"", ".", "..", "a/b", "/abs", ".hidden", "a b"})
        EXPECT_THAT([&] { root.game(id); }, ThrowsMessage<Error>(HasSubstr("Ungültige Spiel-ID „" + id + "“"))) << id;
    // The full message is compared once; the loop above checks just the part that names the id.
    EXPECT_THAT([&] { root.game("../x"); },
                ThrowsMessage<Error>("Ungültige Spiel-ID „../x“: erlaubt sind Buchstaben, Ziffern, „.“, „_“ und „-“, "
                                     "nicht „.“ am Anfang"));
}

}  // namespace
}  // namespace klt
