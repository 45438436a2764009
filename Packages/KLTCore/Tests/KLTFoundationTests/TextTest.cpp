#include "KLTFoundation/Text.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(TextTest, CaseMappingIsUnicodeAware) {
    EXPECT_EQ(Text::lowercased("D:\\SteamLibrary"), "d:\\steamlibrary");
    EXPECT_EQ(Text::lowercased("ÄRGER.EXE"), "ärger.exe");
    EXPECT_EQ(Text::uppercased("straße"), "STRASSE");
    EXPECT_TRUE(Text::equalsIgnoringCase("Battle.net.EXE", "battle.net.exe"));
    EXPECT_TRUE(Text::equalsIgnoringCase("Übung", "üBUNG"));
    EXPECT_FALSE(Text::equalsIgnoringCase("steam.exe", "steam.ex"));
}

}  // namespace
}  // namespace klt
