/*
 * Pins down how paths are resolved when links, missing parts and dots are mixed.
 * PathResolution::resolved follows links to the end, while location follows those in the parent
 * folders but leaves the last component as it is. Containment and the standardized forms are
 * checked on paths that need not exist.
 */
#include "Platform/PathResolution.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

TEST(PathResolutionTest, FollowsLinksAndKeepsWhatIsMissing) {
    test::TempFolder folder;
    // The expected values build on this path unchanged, so it must not itself run through a link.
    fs::path root = folder.path();
    fs::create_directories(root / "real/sub");
    // The link text is relative and counts from the folder that holds the link; the next link
    // stores a full path instead.
    fs::create_directory_symlink("real", root / "rel");
    fs::create_directory_symlink(root / "real/sub", root / "abs");
    fs::create_symlink("/elsewhere/none", root / "dangling");
    fs::create_symlink("loop2", root / "loop1");
    fs::create_symlink("loop1", root / "loop2");
    // Dots apply after links are followed: abs/../x goes to real/sub, up to real, and ends at
    // real/x, where plain text editing would give x in the root. A missing folder still counts as
    // a level, so missing/../../z ends beside the root.
    struct Case {
        fs::path input, resolved, location;
    } cases[] = {
        {root / "real/sub/file", root / "real/sub/file", root / "real/sub/file"},
        {root / "rel/sub/new/file", root / "real/sub/new/file", root / "real/sub/new/file"},
        {root / "rel", root / "real", root / "rel"},
        {root / "abs/../x", root / "real/x", root / "real/x"},
        {root / "real/./sub/../../y", root / "y", root / "y"},
        {root / "dangling/inner", "/elsewhere/none/inner", "/elsewhere/none/inner"},
        {root / "dangling", "/elsewhere/none", root / "dangling"},
        {root / "missing/../../z", folder.path().parent_path() / "z", folder.path().parent_path() / "z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathResolution::resolved(c.input), c.resolved) << c.input;
        EXPECT_EQ(PathResolution::location(c.input), c.location) << c.input;
    }
    // A loop has no end to resolve to, so resolved throws. For location the loop is the last
    // component, which it does not follow.
    EXPECT_THROW(PathResolution::resolved(root / "loop1"), std::exception);
    EXPECT_EQ(PathResolution::location(root / "loop1"), root / "loop1");
}

TEST(PathResolutionTest, WithinComparesWholeComponents) {
    EXPECT_TRUE(PathResolution::isWithin("/c/game", "/c/game"));
    EXPECT_TRUE(PathResolution::isWithin("/c/game/x/y", "/c/game"));
    EXPECT_TRUE(PathResolution::isWithin("/c/game/x", "/c/game/"));
    // A shared beginning of the text is not enough; gamex is a different component from game.
    EXPECT_FALSE(PathResolution::isWithin("/c/gamex", "/c/game"));
    EXPECT_FALSE(PathResolution::isWithin("/c", "/c/game"));
}

TEST(PathResolutionTest, StandardizedFormsCompareEqual) {
    const fs::path here = fs::current_path();
    EXPECT_EQ(PathResolution::standardized("/c/game/./x/../"), "/c/game");
    EXPECT_EQ(PathResolution::standardized("/"), "/");
    EXPECT_EQ(PathResolution::absoluteStandardized("/c//game/"), "/c/game");
    // A relative path counts from the current folder, and the trailing slash is dropped, since
    // fs::path treats "b" and "b/" as different.
    EXPECT_EQ(PathResolution::absoluteStandardized("a/../b/"), here / "b");
}

}  // namespace
}  // namespace klt
