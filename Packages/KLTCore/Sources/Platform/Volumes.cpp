/*
 * Answers questions about the volume under a path by combining statfs, stat, the mount table,
 * libblkid and udev's links. For UUID and label, the path's device number leads through mountinfo
 * to the mount source, which is probed directly; when that gives nothing, the links in /dev/disk
 * are searched for one that points at the same device. The helpers report failure as an empty
 * optional or false. Volumes::system bundles them into one shared object, while freeBytes and
 * isSuitableForGames work without it.
 */
#include "Platform/Volumes.h"

#include "Platform/Folders.h"

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <array>
#include <fstream>
#include <sstream>

namespace klt {

namespace {

std::optional<std::string> typeName(const std::filesystem::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0)
        return std::nullopt;
    struct Known {
        unsigned long magic;
        const char* name;
    };
    // The magic 0xEF53 is shared by ext2, ext3 and ext4, so all three are reported as "ext4".
    static constexpr std::array<Known, 16> known{{
        {0xEF53, "ext4"},
        {0x9123683E, "btrfs"},
        {0x58465342, "xfs"},
        {0xF2F52010, "f2fs"},
        {0x2FC12FC1, "zfs"},
        {0x482B, "hfsplus"},
        {0x4D44, "vfat"},
        {0x2011BAB0, "exfat"},
        {0x5346544E, "ntfs"},
        {0x01021994, "tmpfs"},
        {0x794C7630, "overlay"},
        {0x6969, "nfs"},
        {0x65735546, "fuse"},
        {0xFF534D42, "cifs"},
        {0x9FA0, "proc"},
        {0x9660, "iso9660"},
    }};
    // The type of f_type differs between platforms; where it is a signed 32-bit number, 0x9123683E
    // would be sign-extended and miss its entry without the mask.
    auto magic = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL;
    for (const Known& entry : known)
        if (entry.magic == magic)
            return entry.name;
    // An unlisted file system is named by its magic in hex, a text that isSuitableForGames turns
    // down.
    std::ostringstream hex;
    hex << "0x" << std::hex << magic;
    return hex.str();
}

std::optional<dev_t> deviceOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// The mount source of a device, from mountinfo ("/dev/vda1"), for file
// systems such as btrfs whose st_dev is not the block device's number.
std::optional<std::filesystem::path> mountSource(dev_t device) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    // The third field of a mountinfo line is the device as "major:minor", such as "253:1".
    std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted)
            continue;
        // The number of optional fields before " - " varies from line to line, so type and source
        // can only be located from the separator.
        size_t separator = line.find(" - ");
        if (separator == std::string::npos)
            return std::nullopt;
        std::istringstream tail(line.substr(separator + 3));
        std::string type, source;
        tail >> type >> source;
        return source;
    }
    return std::nullopt;
}

// A value ("UUID", "LABEL") of the file system that holds the path, read with
// libblkid from the block device it was mounted from; nothing when that device
// cannot be read (it needs root or the disk group) or has no such value.
std::optional<std::string> probedValue(const std::filesystem::path& path, const char* name) {
    std::optional<dev_t> device = deviceOf(path);
    std::optional<std::filesystem::path> source = device ? mountSource(*device) : std::nullopt;
    struct stat info {};
    // The absolute-path test drops sources that are mere names, such as "tmpfs" or "proc"; the
    // block-device test drops everything else that holds no superblock to probe.
    if (!source || !source->is_absolute() || ::stat(source->c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return std::nullopt;
    blkid_probe probe = blkid_new_probe_from_filename(source->c_str());
    if (!probe)
        return std::nullopt;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
    std::optional<std::string> value;
    const char* data = nullptr;
    // The safe probe returns 0 only for an unambiguous result. The data belongs to the probe, so
    // it is copied into the string before the probe is freed.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, name, &data, nullptr) == 0 && data)
        value = data;
    blkid_free_probe(probe);
    return value;
}

// The name of the entry in /dev/disk/<folder> that points at the path's device.
std::optional<std::string> diskLink(const std::filesystem::path& path, const char* folder) {
    std::optional<dev_t> device = deviceOf(path);
    if (!device)
        return std::nullopt;
    std::optional<std::filesystem::path> source = mountSource(*device);
    std::error_code error;
    // With the error code, a missing folder yields an empty loop instead of an exception; systems
    // without any labels may lack by-label.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("/dev/disk") / folder, error)) {
        struct stat target {};
        // stat follows the link, so st_rdev is the number of the block device itself, which for an
        // ordinary partition equals st_dev of the files on it.
        if (::stat(entry.path().c_str(), &target) == 0 && S_ISBLK(target.st_mode) && target.st_rdev == *device)
            return entry.path().filename().string();
        // Where st_dev is not the block device's number, as with btrfs, the link is matched
        // against the mount source instead.
        if (source && std::filesystem::equivalent(entry.path(), *source, error))
            return entry.path().filename().string();
    }
    return std::nullopt;
}

// udev escapes blanks and slashes in labels as "\x20" and "\x2f".
std::string unescapeLabel(const std::string& label) {
    std::string text;
    for (size_t i = 0; i < label.size(); ++i) {
        // The length test ensures that two characters follow the "x". "My\x20Disk" gives "My
        // Disk": i moves on by 3 here and by 1 in the loop, past all four characters of the
        // escape.
        if (label[i] == '\\' && i + 3 < label.size() && label[i + 1] == 'x') {
            text += static_cast<char>(std::stoi(label.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            text += label[i];
        }
    }
    return text;
}

// When either device cannot be determined the answer is false, so an unreadable path never counts
// as being on the home device.
bool onHomeDevice(const std::filesystem::path& path) {
    std::optional<dev_t> device = deviceOf(path);
    std::optional<dev_t> home = deviceOf(Folders::home());
    return device && home && *device == *home;
}

}  // namespace

const Volumes& Volumes::system() {
    // Built on the first call and shared from then on; the language makes this initialisation
    // thread-safe.
    static const Volumes volumes{
        typeName,
        // udev's links, where the system has them, when the device cannot be read.
        [](const std::filesystem::path& path) {
            std::optional<std::string> uuid = probedValue(path, "UUID");
            return uuid ? uuid : diskLink(path, "by-uuid");
        },
        [](const std::filesystem::path& path) -> std::optional<std::string> {
            if (std::optional<std::string> label = probedValue(path, "LABEL"))
                return label;
            std::optional<std::string> label = diskLink(path, "by-label");
            return label ? std::optional(unescapeLabel(*label)) : std::nullopt;
        },
        onHomeDevice,
    };
    return volumes;
}

std::optional<int64_t> Volumes::freeBytes(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts units of f_frsize, not of f_bsize, and leaves out blocks reserved for root:
    // 1000000 units of 4096 bytes are 4096000000 bytes.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

bool Volumes::isSuitableForGames(const std::string& fileSystemType) {
    for (const char* name : {"ext2", "ext3", "ext4", "btrfs", "xfs", "f2fs", "zfs", "hfsplus"})
        if (fileSystemType == name)
            return true;
    return false;
}

}  // namespace klt
