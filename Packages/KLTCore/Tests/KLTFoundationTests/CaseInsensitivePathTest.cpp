/*
 * Resolves relative paths against real files in a temporary folder and expects the spelling found
 * on disk, component by component.
 */
#include "KLTFoundation/CaseInsensitivePath.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(CaseInsensitivePathTest, MatchesEachComponentIgnoringCase) {
    test::TempFolder folder;
    test::writeFile(folder / "Program Files (x86)/Steam/SteamApps/AppManifest_42.ACF", "x");
    test::writeFile(folder / "exact/Name", "a");
    // Two names that differ just in case: the exact spelling must win over the other match.
    test::writeFile(folder / "exact/name", "b");
    struct Case {
        const char* relative;
        const char* expected;
    };
    // In the second case "steam" becomes "Steam", but from the missing component on the rest stays
    // as given.
    const Case cases[] = {
        {"program files (x86)/steam/steamapps/appmanifest_42.acf",
         "Program Files (x86)/Steam/SteamApps/AppManifest_42.ACF"},
        {"PROGRAM FILES (X86)/steam/missing/file.txt", "Program Files (x86)/Steam/missing/file.txt"},
        {"exact/name", "exact/name"},
        {"exact/Name", "exact/Name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaseInsensitivePath::resolve(folder.path(), c.relative), folder.path() / c.expected) << c.relative;
}

}  // namespace
}  // namespace klt
