/*
 * Computes SHA-256 through OpenSSL's EVP interface, with both convenience functions feeding a
 * Sha256 object and returning its hex digest.
 */
#include "KLTFoundation/Hashing.h"

#include "Platform/Error.h"
#include "Platform/Files.h"

#include <openssl/evp.h>

namespace klt {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // If this throws, ~Sha256 does not run, but the already built context_ still frees the EVP
    // context.
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
        throw Error("SHA-256 kann nicht berechnet werden");
}

// Defined here because unique_ptr needs the complete Context type to delete it.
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
        // The high half goes first, so the byte 0xa7 is written as "a7".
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
    Sha256 hash;
    Files::readChunks(file, [&](std::string_view chunk) { hash.update(chunk); });
    return hash.finalHex();
}

}  // namespace Hashing

}  // namespace klt
