#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace klt {

// Facts about the volume that holds a path. The members are functions so that
// tests can stand in for drives they do not have.
struct Volumes {
    // The file-system type name ("ext4", "btrfs", "hfsplus", …); nothing when statfs fails.
    std::function<std::optional<std::string>(const std::filesystem::path&)> fileSystemType;
    // The volume UUID as the system lists it; nothing when the volume has none.
    std::function<std::optional<std::string>(const std::filesystem::path&)> uuid;
    // The volume label; nothing when it has none.
    std::function<std::optional<std::string>(const std::filesystem::path&)> name;
    // Whether the path lies on the device that holds the home folder.
    std::function<bool(const std::filesystem::path&)> isOnHomeDevice;

    // The machine's real volumes. UUID and label are read with libblkid from
    // the block device the volume is mounted from, else (the device is not
    // readable) taken from udev's /dev/disk/by-uuid and by-label links.
    static const Volumes& system();

    // Bytes available to an unprivileged user; nothing when statvfs fails.
    static std::optional<int64_t> freeBytes(const std::filesystem::path& path);

    // File systems with symbolic links and POSIX permissions, as Wine prefixes need.
    static bool isSuitableForGames(const std::string& fileSystemType);
};

}  // namespace klt
