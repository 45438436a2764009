/*
 * Gives tests a full drive and a separate file system without real hardware. FileSizeLimit changes
 * settings of the whole process until it is destroyed, so other writers feel it too. LoopDrive
 * formats and mounts an image file, and reports through mounted() when that did not work.
 */
#include "Support/Drives.h"

#include "Support/Shell.h"
#include "Support/TempFolder.h"

#include <unistd.h>
#include <cstdlib>
#include <stdexcept>

namespace klt::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0)
        throw std::runtime_error("getrlimit failed");
    rlimit limited = previous_;
    // Only the soft limit drops, so the destructor can raise it again without privileges.
    limited.rlim_cur = bytes;
    // Ignored before the limit applies, because SIGXFSZ ends the process by default.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0)
        throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

LoopDrive::LoopDrive(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
                     const std::string& uuid, const std::string& label, std::uintmax_t bytes)
    : image_(image), mountPoint_(mountPoint) {
    if (::geteuid() != 0)
        return;
    std::filesystem::create_directories(mountPoint);
    writeFile(image, "");
    std::filesystem::resize_file(image, bytes);
    std::string make =
        "mkfs.ext4 -q -F -U " + uuid + " -L " + test::quoted(label) + " " + test::quoted(image) + " 2>/dev/null";
    std::string mount = "mount -o loop " + test::quoted(image) + " " + test::quoted(mountPoint) + " 2>/dev/null";
    mounted_ = std::system(make.c_str()) == 0 && std::system(mount.c_str()) == 0;
}

LoopDrive::~LoopDrive() {
    unmount();
}

void LoopDrive::unmount() {
    // The loop device goes with the mount ("-o loop" sets it to clear itself).
    if (mounted_)
        std::system(("umount " + test::quoted(mountPoint_)).c_str());
    // Keeps the destructor from unmounting again after an explicit call.
    mounted_ = false;
}

bool LoopDrive::deviceHolds(std::string_view bytes) const {
    return readFile(image_).find(bytes) != std::string::npos;
}

}  // namespace klt::test
