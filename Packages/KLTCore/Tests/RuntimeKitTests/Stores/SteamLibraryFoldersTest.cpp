/*
 * Checks reading and extending Steam's library list, a text of nested quoted keys. parse builds a
 * tree of Node, while value and apps answer questions about such a text. registerFolder returns
 * the text with one more entry, nullopt if the folder is already listed, or throws if the block is
 * incomplete. ensureRegistered applies this to the list files below a Steam folder, and many tests
 * feed the written text back through the readers.
 */
#include "RuntimeKit/Stores/SteamLibraryFolders.h"

#include "KLTFoundation/Text.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using Node = SteamLibraryFolders::Node;
using ::testing::ThrowsMessage;

TEST(SteamLibraryFoldersTest, ParsesVdfText) {
    struct Case {
        const char* text;
        std::vector<Node> nodes;
    };
    // A node has either a value or children: "a" carries "1", while "b" has no value and holds
    // "c".
    const std::vector<Node> ab{{"a", "1", {}}, {"b", std::nullopt, {{"c", "2", {}}}}};
    // The reader takes what it can get instead of failing. Comments and unquoted words are
    // skipped, a surplus closing brace ends the reading so that "d" is lost, and an opening brace
    // without a key adds no level. An unclosed quote yields the text up to the end, and a lone
    // backslash at the end is kept.
    const Case cases[] = {
        {R"("a" "1" "b" { "c" "2" })", ab},
        {R"("a" "1" "b" { "c" "2" } } "d" "3")", ab},
        {"// comment \"x\" \"y\"\n\"a\"\t\"1\"\nword \"b\"\n{\n\"c\" \"2\"\n}\n", ab},
        {R"("k" "line\nnext\ttab\"q\\b")", {{"k", "line\nnext\ttab\"q\\b", {}}}},
        {R"("k" "open)", {{"k", "open", {}}}},
        {R"("last")", {{"last", std::nullopt, {}}}},
        {R"("k" } "x")", {{"k", std::nullopt, {}}}},
        {R"({ "a" "1" })", {{"a", "1", {}}}},
        {"\"trail\\", {{"trail\\", std::nullopt, {}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SteamLibraryFolders::parse(c.text), c.nodes) << c.text;
}

// Nesting of 100000 levels could exhaust the stack of a recursive reader. Only the outermost node
// is required; how many levels below it survive is left open.
TEST(SteamLibraryFoldersTest, DeepNestingEndsTheReadingInsteadOfCrashing) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "\"k\" {";
    std::vector<Node> nodes = SteamLibraryFolders::parse(text);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].key, "k");
}

TEST(SteamLibraryFoldersTest, FindsValuesDepthFirstIgnoringCase) {
    const char* text = R"("libraryfolder" { "contentid" "123" "label" "" } "contentid" "456")";
    // The nested "123" comes before the top-level "456" in depth-first order.
    EXPECT_EQ(SteamLibraryFolders::value("CONTENTID", text), "123");
    EXPECT_EQ(SteamLibraryFolders::value("missing", text), std::nullopt);
}

// Backslashes are doubled once for C++ and once for the list format, so the first path reads
// C:\Program Files (x86)\Steam. The second path is in lower case on purpose of the comparison with
// "D:\\SteamLibrary" below.
const char* const twoFolders =
    "\"libraryfolders\"\n{\n"
    "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n"
    "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
    "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"d:\\\\steamlibrary\"\n"
    "\t\t\"apps\"\n\t\t{\n\t\t\t\"1091500\"\t\t\"70000\"\n\t\t}\n\t}\n"
    "}\n";

TEST(SteamLibraryFoldersTest, ListsAppsPerLowerCasedPath) {
    auto apps = SteamLibraryFolders::apps(twoFolders);
    // The sets hold the app ids, which are the keys of "apps"; their values, such as 70000, are
    // dropped. A missing path would give an empty set here and fail the comparison.
    EXPECT_EQ(apps["c:\\program files (x86)\\steam"], std::set<std::string>{"228980"});
    EXPECT_EQ(apps["d:\\steamlibrary"], std::set<std::string>{"1091500"});
}

TEST(SteamLibraryFoldersTest, RegistersANewEntryBeforeTheLastBrace) {
    // Already listed as d:\steamlibrary; the comparison ignores case, so there is nothing to
    // write.
    EXPECT_EQ(SteamLibraryFolders::registerFolder("D:\\SteamLibrary", "77", twoFolders), std::nullopt);

    const char* expectedEntry =
        "\t\"2\"\n\t{\n"
        "\t\t\"path\"\t\t\"E:\\\\SteamLibrary\"\n"
        "\t\t\"label\"\t\t\"\"\n"
        "\t\t\"contentid\"\t\t\"77\"\n"
        "\t\t\"totalsize\"\t\t\"0\"\n"
        "\t\t\"update_clean_bytes_tally\"\t\t\"0\"\n"
        "\t\t\"time_last_update_verified\"\t\t\"0\"\n"
        "\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";
    std::string text = twoFolders;
    // Cuts off the final "}\n", two characters, and puts it back after the new entry. The keys 0
    // and 1 are taken, which makes the new one 2.
    std::string expected = text.substr(0, text.size() - 2) + expectedEntry + "}\n";
    std::optional<std::string> registered = SteamLibraryFolders::registerFolder("E:\\SteamLibrary", "77", text);
    ASSERT_TRUE(registered);
    EXPECT_EQ(*registered, expected);
    EXPECT_TRUE(SteamLibraryFolders::apps(*registered).contains("e:\\steamlibrary"));

    // An empty text is not an error: it gets a fresh block whose first entry is 0.
    std::optional<std::string> fresh = SteamLibraryFolders::registerFolder("D:\\SteamLibrary", "5", "");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->starts_with("\"libraryfolders\"\n{\n\t\"0\"\n"));
    EXPECT_TRUE(SteamLibraryFolders::apps(*fresh).contains("d:\\steamlibrary"));
}

// The entry goes into the block the readers list, whatever follows it, and only once.
TEST(SteamLibraryFoldersTest, RegistersIntoTheLibraryFoldersBlockOnly) {
    const std::string block = R"("LibraryFolders" { "0" { "path" "C:\\x" } })";
    // In each of these the last brace of the text is not the one that closes the block, so
    // searching from the end would insert at the wrong place.
    const std::string suffixes[] = {"\n// last } in a comment\n", "\n\"other\"\n{\n}\n", "\n}\n\"x\" { }"};
    for (const std::string& suffix : suffixes) {
        std::optional<std::string> text = SteamLibraryFolders::registerFolder("E:\\SteamLibrary", "7", block + suffix);
        ASSERT_TRUE(text) << suffix;
        // Everything before the closing brace of the block has to stay untouched, and the suffix
        // after it as well.
        EXPECT_TRUE(text->starts_with(block.substr(0, block.size() - 1) + "\t\"1\"\n")) << *text;
        EXPECT_TRUE(text->ends_with("}" + suffix)) << *text;
        EXPECT_TRUE(SteamLibraryFolders::apps(*text).contains("e:\\steamlibrary")) << *text;
        EXPECT_EQ(SteamLibraryFolders::registerFolder("E:\\SteamLibrary", "7", *text), std::nullopt) << *text;
    }
}

TEST(SteamLibraryFoldersTest, WithoutALibraryFoldersBlockNothingIsRegistered) {
    test::TempFolder folder;
    ExternalLibrary library{"ext-1", "Spiele", (folder / "drive/Kaltris").string(), std::nullopt, "d"};
    std::filesystem::path steam = folder / "Steam";
    const std::string good = R"("libraryfolders" { "0" { "path" "C:\\x" } })";
    test::writeFile(steam / "steamapps/libraryfolders.vdf", good);
    // Covers a block of another name, a value where the block should start, a missing closing
    // brace, a brace that only stands in a comment, and keys left without value or block.
    for (const char* text : {R"("other" { "0" { "path" "C:\\x" } })", R"("libraryfolders" "x" "y" { })",
                             R"("libraryfolders" { "0" { "path" "C:\\x" } )", "// }", R"("libraryfolders" { "" })",
                             R"("libraryfolders" { "0" { "path" "C:\\x" } "dangling" })"}) {
        EXPECT_THAT([&] { SteamLibraryFolders::registerFolder("E:\\SteamLibrary", "7", text); },
                    ThrowsMessage<Error>(
                        "Kein vollständiger „libraryfolders“-Block, die Steam-Bibliotheksliste bleibt unverändert"))
            << text;
        // Only the config list is broken; the one in steamapps stays usable and does not contain
        // the library yet.
        std::filesystem::path config = test::writeFile(steam / "config/libraryfolders.vdf", text);
        EXPECT_THAT([&] { SteamLibraryFolders::ensureRegistered(library, steam); },
                    ThrowsMessage<Error>(
                        config.string() +
                        ": Kein vollständiger „libraryfolders“-Block, die Steam-Bibliotheksliste bleibt unverändert"));
        // Neither file may change. The good list would otherwise have gained an entry, so this
        // also shows that one unusable list stops the writing of both.
        EXPECT_EQ(test::readFile(config), text);
        EXPECT_EQ(test::readFile(steam / "steamapps/libraryfolders.vdf"), good);
    }
}

// A crafted marker on the drive cannot add keys to Steam's list.
TEST(SteamLibraryFoldersTest, TheDrivesContentIdIsEscaped) {
    test::TempFolder folder;
    ExternalLibrary library{"ext-1", "Spiele", (folder / "drive/Kaltris").string(), std::nullopt, "d"};
    test::writeFile(library.steamLibrary() / "libraryfolder.vdf",
                    R"("libraryfolder" { "contentid" "1\" \"apps\" { \"99\" \"1\" } \"x\\" })");
    std::filesystem::path list =
        test::writeFile(folder / "Steam/steamapps/libraryfolders.vdf", R"("libraryfolders" { })");
    ASSERT_TRUE(SteamLibraryFolders::ensureRegistered(library, folder / "Steam"));
    std::string text = test::readFile(list);
    // Exactly one folder with no apps: the braces and quotes of the id stayed inside its value.
    EXPECT_EQ(SteamLibraryFolders::apps(text),
              (std::map<std::string, std::set<std::string>>{{Text::lowercased(library.windowsSteamLibrary()), {}}}));
    EXPECT_EQ(SteamLibraryFolders::value("contentid", text), R"(1" "apps" { "99" "1" } "x\)");

    // Line breaks and tabs are written as escapes: every line of the list stays whole.
    test::writeFile(library.steamLibrary() / "libraryfolder.vdf",
                    "\"libraryfolder\" { \"contentid\" \"1\n\t\t\\\"apps\\\"\r\n{ }\" }");
    // Empties the list again, since ensureRegistered would otherwise find the library and write
    // nothing.
    test::writeFile(list, R"("libraryfolders" { })");
    ASSERT_TRUE(SteamLibraryFolders::ensureRegistered(library, folder / "Steam"));
    text = test::readFile(list);
    EXPECT_NE(text.find("\t\t\"contentid\"\t\t\"1\\n\\t\\t\\\"apps\\\"\\r\\n{ }\"\n"), std::string::npos) << text;
    // Reading turns the escapes back into the original line breaks and tabs.
    EXPECT_EQ(SteamLibraryFolders::value("contentid", text), "1\n\t\t\"apps\"\r\n{ }");
}

TEST(SteamLibraryFoldersTest, EntryIndexFollowsNumericKeysWithoutOverflow) {
    struct Case {
        const char* text;
        const char* index;
    };
    // The new key is one above the highest numeric key: "+4" and "-9" give 5, and a list without
    // numeric keys starts at 0. 9223372036854775807 is the largest signed 64-bit number and has no
    // successor, so it is passed over and "0" leads to 1.
    const Case cases[] = {
        {R"("libraryfolders" { "x" { "path" "a" } })", "0"},
        {R"("libraryfolders" { "+4" { "path" "a" } "-9" { "path" "b" } })", "5"},
        {R"("libraryfolders" { "9223372036854775807" { "path" "a" } "0" { "path" "b" } })", "1"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> text = SteamLibraryFolders::registerFolder("D:\\SteamLibrary", "1", c.text);
        ASSERT_TRUE(text) << c.text;
        // Searches for the index together with the new path, as the index alone could belong to an
        // entry that was there before.
        EXPECT_NE(text->find(std::string("\t\"") + c.index + "\"\n\t{\n\t\t\"path\"\t\t\"D:"), std::string::npos)
            << c.text;
    }
}

TEST(SteamLibraryFoldersTest, StubManifestEscapesValues) {
    // The name tries to end its own value and to add a StateFlags key with "4".
    std::string manifest = SteamLibraryFolders::stubManifest("1091500", "Evil\" \"StateFlags\" \"4", "Game\\Dir");
    // Twelve entries plus the outer key and its two braces make 15 lines; a line break or key
    // slipped in through a value would change the counts.
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 15);
    EXPECT_NE(manifest.find("\t\"installdir\"\t\t\"Game\\\\Dir\"\n"), std::string::npos);
    auto nodes = SteamLibraryFolders::parse(manifest);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].children.size(), 12u);
    EXPECT_EQ(nodes[0].children[2].value, "Evil\" \"StateFlags\" \"4");
    // value returns the first match, so this is the manifest's own flag and not the one from the
    // name.
    EXPECT_EQ(SteamLibraryFolders::value("StateFlags", manifest), "1026");
}

TEST(SteamLibraryFoldersTest, EnsureRegisteredWritesBothExistingLists) {
    test::TempFolder folder;
    ExternalLibrary library{"ext-1", "Spiele", (folder / "drive/Kaltris").string(), std::nullopt, "d"};
    test::writeFile(library.steamLibrary() / "libraryfolder.vdf",
                    "\"libraryfolder\"\n{\n\t\"contentid\"\t\t\"4242\"\n}\n");
    std::filesystem::path steam = folder / "Steam";
    // Only this list exists. The one under config is missing and must not be created by the
    // registration.
    test::writeFile(steam / "steamapps/libraryfolders.vdf", R"("libraryfolders" { "0" { "path" "C:\\x" } })");

    EXPECT_FALSE(SteamLibraryFolders::isRegistered(library, steam));
    EXPECT_TRUE(SteamLibraryFolders::ensureRegistered(library, steam));
    EXPECT_TRUE(SteamLibraryFolders::isRegistered(library, steam));
    // The id comes from the libraryfolder.vdf of the external library.
    EXPECT_NE(test::readFile(steam / "steamapps/libraryfolders.vdf").find("\"4242\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(steam / "config/libraryfolders.vdf"));
    // The second call finds the folder listed and reports that nothing was written.
    EXPECT_FALSE(SteamLibraryFolders::ensureRegistered(library, steam));
}

}  // namespace
}  // namespace klt
