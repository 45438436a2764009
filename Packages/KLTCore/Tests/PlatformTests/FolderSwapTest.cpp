/*
 * Exercises FolderSwap::install on real folders in a temporary directory. The source folder takes
 * the place of a filled or absent target, and a source that does not exist ends in an Error while
 * the target keeps its content.
 */
#include "Platform/FolderSwap.h"

#include "Platform/Error.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(FolderSwapTest, PutsTheNewFolderInPlaceAndRemovesTheOld) {
    test::TempFolder temp;
    test::writeFile(temp / "target/old", "old");
    test::writeFile(temp / ".built/new", "new");

    FolderSwap::install(temp / ".built", temp / "target");

    EXPECT_EQ(test::readFile(temp / "target/new"), "new");
    EXPECT_FALSE(fs::exists(temp / "target/old"));
    // The source is used up by the swap, so its path must be gone afterwards.
    EXPECT_FALSE(fs::exists(temp / ".built"));
}

TEST(FolderSwapTest, MovesIntoAnEmptyPlace) {
    test::TempFolder temp;
    test::writeFile(temp / ".built/new", "new");
    FolderSwap::install(temp / ".built", temp / "target");
    EXPECT_EQ(test::readFile(temp / "target/new"), "new");
}

TEST(FolderSwapTest, AMissingSourceLeavesTheTarget) {
    test::TempFolder temp;
    test::writeFile(temp / "target/old", "old");
    // Only part of the message is compared, because the temporary folder in front of "/target" has
    // a different path on other runs.
    EXPECT_THAT([&] { FolderSwap::install(temp / ".missing", temp / "target"); },
                ThrowsMessage<Error>(HasSubstr("/target kann nicht ersetzt werden")));
    EXPECT_EQ(test::readFile(temp / "target/old"), "old");
}

}  // namespace
}  // namespace klt
