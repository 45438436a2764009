/*
 * Checks how the user's standard folders follow from environment variables, how a tilde is
 * expanded, and where the running program lies. The expected paths depend on the HOME value set at
 * the top of a test, so that override must outlive the inner ones.
 */
#include "Platform/Folders.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using test::ScopedEnv;

TEST(FoldersTest, XdgVariablesWinWhenAbsolute) {
    ScopedEnv home("HOME", "/home/anna");
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
        EXPECT_EQ(Folders::applicationSupport(), "/home/anna/.local/share");
        EXPECT_EQ(Folders::documents(), "/home/anna/Documents");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "/data");
        ScopedEnv documents("XDG_DOCUMENTS_DIR", "/docs");
        EXPECT_EQ(Folders::applicationSupport(), "/data");
        EXPECT_EQ(Folders::documents(), "/docs");
    }
    {
        // A relative value counts as if the variable were not set, so the default below HOME is
        // used again.
        ScopedEnv data("XDG_DATA_HOME", "relative");
        EXPECT_EQ(Folders::applicationSupport(), "/home/anna/.local/share");
    }
}

TEST(FoldersTest, ExpandsOnlyALeadingTilde) {
    ScopedEnv home("HOME", "/home/anna");
    EXPECT_EQ(Folders::expandTilde("~"), "/home/anna");
    EXPECT_EQ(Folders::expandTilde("~/Spiele"), "/home/anna/Spiele");
    EXPECT_EQ(Folders::expandTilde("/a/~/b"), "/a/~/b");
    // The tilde needs to stand alone or before a slash; another user's home is not looked up.
    EXPECT_EQ(Folders::expandTilde("~anna"), "~anna");
}

TEST(FoldersTest, ProgramFolderHoldsTheRunningProgram) {
    std::optional<std::filesystem::path> folder = Folders::programFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(*folder / "PlatformTests"));
}

}  // namespace
}  // namespace klt
