#include "Platform/Volumes.h"

#include "Platform/Folders.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(VolumesTest, SystemFactsOfThisMachine) {
    const Volumes& volumes = Volumes::system();
    EXPECT_EQ(volumes.fileSystemType("/proc"), "proc");
    EXPECT_EQ(volumes.fileSystemType("/nonexistent/folder"), std::nullopt);
    EXPECT_TRUE(volumes.isOnHomeDevice(Folders::home()));
    EXPECT_FALSE(volumes.isOnHomeDevice("/proc"));
    EXPECT_EQ(volumes.uuid("/proc"), std::nullopt);
    EXPECT_GT(Volumes::freeBytes(Folders::home()).value_or(0), 0);
    EXPECT_EQ(Volumes::freeBytes("/nonexistent/folder"), std::nullopt);
}

TEST(VolumesTest, GameDrivesNeedLinksAndPermissions) {
    for (const char* type : {"ext4", "btrfs", "xfs", "f2fs", "zfs", "hfsplus"})
        EXPECT_TRUE(Volumes::isSuitableForGames(type)) << type;
    for (const char* type : {"vfat", "exfat", "ntfs", "tmpfs", "?", "apfs"})
        EXPECT_FALSE(Volumes::isSuitableForGames(type)) << type;
}

}  // namespace
}  // namespace klt
