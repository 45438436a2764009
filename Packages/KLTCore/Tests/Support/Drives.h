#pragma once

#include <sys/resource.h>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace klt::test {

// A limit on the size of files this process writes, as a full drive refuses
// writes; writes beyond it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// An ext4 image file with a known UUID and label, loop-mounted at a folder
// until destroyed. Mounting needs root; mounted() says whether it worked.
class LoopDrive {
public:
    // The image is sparse: a drive larger than the move reserve costs little.
    LoopDrive(const std::filesystem::path& image, const std::filesystem::path& mountPoint, const std::string& uuid,
              const std::string& label, std::uintmax_t bytes = 8 << 20);
    ~LoopDrive();
    LoopDrive(const LoopDrive&) = delete;
    LoopDrive& operator=(const LoopDrive&) = delete;

    bool mounted() const { return mounted_; }
    void unmount();

    // Whether the bytes were written to the device, that is, into the image,
    // and not only into the cache.
    bool deviceHolds(std::string_view bytes) const;

private:
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
};

}  // namespace klt::test
