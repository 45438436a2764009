/*
 * Checks what Volumes reports about mounted file systems, first on folders found on a Linux
 * machine, then on an ext4 image mounted for the test. Paths that do not exist give nullopt. The
 * image supplies a known UUID and label, and its test is skipped where mounting is not possible.
 */
#include "Platform/Volumes.h"

#include "Platform/Folders.h"
#include "Support/Drives.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(VolumesTest, SystemFactsOfThisMachine) {
    const Volumes& volumes = Volumes::system();
    EXPECT_EQ(volumes.fileSystemType("/proc"), "proc");
    EXPECT_EQ(volumes.fileSystemType("/nonexistent/folder"), std::nullopt);
    EXPECT_TRUE(volumes.isOnHomeDevice(Folders::home()));
    EXPECT_FALSE(volumes.isOnHomeDevice("/proc"));
    // proc has no drive behind it, so there is no UUID to read.
    EXPECT_EQ(volumes.uuid("/proc"), std::nullopt);
    // A failed query becomes zero and so fails the comparison.
    EXPECT_GT(Volumes::freeBytes(Folders::home()).value_or(0), 0);
    EXPECT_EQ(Volumes::freeBytes("/nonexistent/folder"), std::nullopt);
}

// Read from the drive itself: this system may have no /dev/disk links at all.
TEST(VolumesTest, UuidAndLabelOfALoopMountedDrive) {
    test::TempFolder folder;
    test::LoopDrive drive(folder / "drive.img", folder / "drive", "0c1f6a52-93d4-4e8b-a5f0-7d2b9c61e0a4", "Spiele SSD");
    if (!drive.mounted())
        GTEST_SKIP() << "mounting an ext4 image needs root and loop devices";
    std::filesystem::create_directories(folder / "drive/Kaltris");
    const Volumes& volumes = Volumes::system();
    // A folder inside the drive must give the same answers as its mount point.
    for (const char* place : {"drive", "drive/Kaltris"}) {
        EXPECT_EQ(volumes.uuid(folder / place), "0c1f6a52-93d4-4e8b-a5f0-7d2b9c61e0a4") << place;
        EXPECT_EQ(volumes.name(folder / place), "Spiele SSD") << place;
    }
    EXPECT_EQ(volumes.fileSystemType(folder / "drive"), "ext4");
    EXPECT_FALSE(volumes.isOnHomeDevice(folder / "drive"));
}

TEST(VolumesTest, GameDrivesNeedLinksAndPermissions) {
    for (const char* type : {"ext4", "btrfs", "xfs", "f2fs", "zfs", "hfsplus"})
        EXPECT_TRUE(Volumes::isSuitableForGames(type)) << type;
    // The unknown type "?" is refused, so a file system has to be recognised to be accepted. tmpfs
    // loses its content when unmounted.
    for (const char* type : {"vfat", "exfat", "ntfs", "tmpfs", "?", "apfs"})
        EXPECT_FALSE(Volumes::isSuitableForGames(type)) << type;
}

}  // namespace
}  // namespace klt
