/*
 * Checks how the core fonts installed on the system are offered to a game's Windows prefix. From
 * one folder of font files, available() picks the rows of a fixed table that are present, link()
 * places them in drive_c/windows/Fonts under their Windows names, and registry() lists the
 * matching registry values. The tests point these functions at made-up folders, so the outcome
 * does not depend on the fonts of the machine.
 */
#include "RuntimeKit/Provisioning/WindowsFonts.h"

#include "Platform/SystemFonts.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Describes a folder as a map from file name to content, or to an arrow and the target for a link.
// It asks for symlink_status, which does not follow links, so a dangling link is listed and not
// read.
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries[entry.path().filename()] = fs::is_symlink(entry.symlink_status())
                                               ? "-> " + fs::read_symlink(entry.path()).string()
                                               : test::readFile(entry.path());
    return entries;
}

class WindowsFontsTest : public ::testing::Test {
protected:
    // Creates five fonts, each holding its own file name as text. Rows of the font table without a
    // file here must be left out of the results.
    WindowsFontsTest() : layout(temp / "game") {
        for (const char* file : {"Arial.ttf", "Arial_Bold.ttf", "Times_New_Roman.ttf", "Tahoma.ttf", "Verdana.ttf"})
            test::writeFile(fonts / file, file);
    }

    // The order of these members matters: fonts and layout are built from temp, and windowsFonts
    // from layout, and C++ initialises members in declaration order.
    test::TempFolder temp;
    fs::path fonts = temp / "msttcorefonts";
    GameLayout layout;
    fs::path windowsFonts = layout.driveC() / "windows/Fonts";
};

TEST_F(WindowsFontsTest, SystemFileNames) {
    EXPECT_EQ(SystemFonts::folder(), "/usr/share/fonts/truetype/msttcorefonts");
    EXPECT_EQ(WindowsFonts::systemFonts(), SystemFonts::folder());
    // Spaces become underscores and .ttf is appended; upper and lower case stay as they are.
    EXPECT_EQ(SystemFonts::fileName("Times New Roman Bold Italic"), "Times_New_Roman_Bold_Italic.ttf");
    EXPECT_EQ(SystemFonts::fileName("Impact"), "Impact.ttf");
}

TEST_F(WindowsFontsTest, LinksOnlyWhereNothingIsInTheWay) {
    // Three names are taken in three ways: by a real file, by a link to a different font and by a
    // dangling link. All of them count as in the way, so link() may add only arialbd.ttf and
    // verdana.ttf.
    test::writeFile(windowsFonts / "arial.ttf", "real arial");
    fs::create_symlink(fonts / "Verdana.ttf", windowsFonts / "times.ttf");
    fs::create_symlink(temp / "gone.ttf", windowsFonts / "tahoma.ttf");

    WindowsFonts::link(layout, fonts);

    std::map<std::string, std::string> expected{
        {"arial.ttf", "real arial"},
        {"arialbd.ttf", "-> " + (fonts / "Arial_Bold.ttf").string()},
        {"times.ttf", "-> " + (fonts / "Verdana.ttf").string()},
        {"tahoma.ttf", "-> " + (temp / "gone.ttf").string()},
        {"verdana.ttf", "-> " + (fonts / "Verdana.ttf").string()},
    };
    EXPECT_EQ(listing(windowsFonts), expected);

    // A second run finds all five names taken and must change nothing, so linking can be repeated
    // at will.
    WindowsFonts::link(layout, fonts);
    EXPECT_EQ(listing(windowsFonts), expected);
}

TEST_F(WindowsFontsTest, RegistryListsAvailableFontsInTableOrder) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const Action::RegistryEntry& entry : WindowsFonts::registry(fonts)) {
        EXPECT_EQ(entry.key, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
        EXPECT_EQ(entry.type, "sz");
        // Name and value are optional, and the value need not be a string. The assertion ends the
        // test before the next line would dereference an empty one.
        ASSERT_TRUE(entry.name && entry.value && entry.value->stringValue());
        values.emplace_back(*entry.name, *entry.value->stringValue());
    }
    // Verdana precedes Tahoma, so the values follow the table and are not sorted by name.
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"Arial (TrueType)", "arial.ttf"},
                                                                        {"Arial Bold (TrueType)", "arialbd.ttf"},
                                                                        {"Times New Roman (TrueType)", "times.ttf"},
                                                                        {"Verdana (TrueType)", "verdana.ttf"},
                                                                        {"Tahoma (TrueType)", "tahoma.ttf"}}));
}

TEST_F(WindowsFontsTest, AvailableFollowsLinksAndKeepsAllThirtyThreeRows) {
    fs::path all = temp / "all";
    fs::create_directories(all);
    // One target serves all the links, so deleting this single file later makes the whole set
    // dangle at once.
    test::writeFile(temp / "target.ttf", "x");
    std::set<std::string> windowsFiles;
    for (const char* name : {"Arial",
                             "Arial Bold",
                             "Arial Italic",
                             "Arial Bold Italic",
                             "Arial Black",
                             "Times New Roman",
                             "Times New Roman Bold",
                             "Times New Roman Italic",
                             "Times New Roman Bold Italic",
                             "Courier New",
                             "Courier New Bold",
                             "Courier New Italic",
                             "Courier New Bold Italic",
                             "Verdana",
                             "Verdana Bold",
                             "Verdana Italic",
                             "Verdana Bold Italic",
                             "Georgia",
                             "Georgia Bold",
                             "Georgia Italic",
                             "Georgia Bold Italic",
                             "Tahoma",
                             "Tahoma Bold",
                             "Trebuchet MS",
                             "Trebuchet MS Bold",
                             "Trebuchet MS Italic",
                             "Trebuchet MS Bold Italic",
                             "Comic Sans MS",
                             "Comic Sans MS Bold",
                             "Impact",
                             "Microsoft Sans Serif",
                             "Webdings",
                             "Wingdings"})
        fs::create_symlink(temp / "target.ttf", all / SystemFonts::fileName(name));
    std::vector<WindowsFonts::Font> fontsFound = WindowsFonts::available(all);
    // A row whose font name or file name is altered by mistake would find no link here and lower
    // the count. The size is asserted before the fixed index 4 is used below.
    ASSERT_EQ(fontsFound.size(), 33u);
    EXPECT_EQ(fontsFound.front(), (WindowsFonts::Font{"arial.ttf", "Arial", "Arial.ttf"}));
    EXPECT_EQ(fontsFound[4], (WindowsFonts::Font{"ariblk.ttf", "Arial Black", "Arial_Black.ttf"}));
    EXPECT_EQ(fontsFound.back(), (WindowsFonts::Font{"wingding.ttf", "Wingdings", "Wingdings.ttf"}));

    // Only the targets vanish, the links remain. Availability must therefore be judged through the
    // link, or fonts that cannot be opened would be offered.
    fs::remove(temp / "target.ttf");
    EXPECT_TRUE(WindowsFonts::available(all).empty());
}

TEST_F(WindowsFontsTest, EmptyFontFolderStillCreatesTheWindowsFolder) {
    fs::path empty = temp / "empty";
    fs::create_directories(empty);
    // The Fonts folder must be created even when there is nothing to link.
    WindowsFonts::link(layout, empty);
    EXPECT_TRUE(fs::is_directory(windowsFonts));
    EXPECT_TRUE(fs::is_empty(windowsFonts));
    EXPECT_TRUE(WindowsFonts::registry(empty).empty());
}

TEST_F(WindowsFontsTest, FailsWhenTheFontFolderCannotBeMade) {
    // A plain file takes the place of the windows folder, so creating Fonts below it has to fail,
    // and the error must name the path.
    test::writeFile(layout.driveC() / "windows", "a file");
    EXPECT_THAT([&] { WindowsFonts::link(layout, fonts); },
                ThrowsMessage<Error>(HasSubstr("drive_c/windows/Fonts kann nicht angelegt werden")));
}

}  // namespace
}  // namespace klt
