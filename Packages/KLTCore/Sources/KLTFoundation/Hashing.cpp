#include "KLTFoundation/Hashing.h"

#include "Platform/Error.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace klt {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
        throw Error("SHA-256 kann nicht berechnet werden");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

std::string Sha256::finalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, digest, &length);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0f];
    }
    return hex;
}

namespace Hashing {

std::string sha256(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finalHex();
}

std::string sha256(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw systemError(file.string() + " kann nicht gelesen werden", errno);
    constexpr size_t chunk = 4 * 1024 * 1024;
    std::vector<char> buffer(chunk);
    Sha256 hash;
    for (;;) {
        ssize_t count = ::read(fd, buffer.data(), chunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::close(fd);
            throw systemError(file.string() + " kann nicht gelesen werden", error);
        }
        if (count == 0)
            break;
        hash.update({buffer.data(), static_cast<size_t>(count)});
    }
    ::close(fd);
    return hash.finalHex();
}

}  // namespace Hashing

}  // namespace klt
