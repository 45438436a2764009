/*
 * Wraps OpenSSL's raw-key and one-shot signing calls for Ed25519. The key classes store only their
 * 32 raw bytes and build an OpenSSL key object for each operation, so copies share no handle.
 * Setup failures throw CryptoError, whereas a signature that does not match is an ordinary false.
 */
#include "CatalogKit/Ed25519.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <memory>

namespace klt::Ed25519 {

namespace {

// These deleters let unique_ptr release the OpenSSL objects on each path out of a function,
// including the throwing ones.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Run by both public constructors, so later methods can rely on raw_ holding exactly 32 bytes.
void requireSize(std::string_view raw, size_t size) {
    if (raw.size() != size)
        throw CryptoError("Ed25519-Schlüssel muss " + std::to_string(size) + " Bytes lang sein, nicht " +
                          std::to_string(raw.size()));
}

Key privateKey(std::string_view raw) {
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(raw), raw.size()));
    if (!key)
        throw CryptoError("Ed25519-Schlüssel kann nicht verwendet werden");
    return key;
}

}  // namespace

PublicKey::PublicKey(std::string_view rawRepresentation) : raw_(rawRepresentation) {
    requireSize(raw_, size);
}

bool PublicKey::isValidSignature(std::string_view signature, std::string_view data) const {
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(raw_), raw_.size()));
    Context context(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL then accepts only
    // the one-shot call below, which takes all the data together.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw CryptoError("Ed25519-Signatur kann nicht geprüft werden");
    // OpenSSL returns 1 only for a match. Comparing with 1 turns both a mismatch and an error
    // code, for example for a signature of the wrong length, into false.
    return EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(data), data.size()) == 1;
}

PrivateKey PrivateKey::generate() {
    std::string seed(size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), static_cast<int>(seed.size())) != 1)
        throw CryptoError("Ed25519-Schlüssel kann nicht erzeugt werden");
    PrivateKey key(seed);
    // The key holds its own copy by now, so the local seed is wiped before its memory is released.
    OPENSSL_cleanse(seed.data(), seed.size());
    return key;
}

PrivateKey::PrivateKey(std::string_view rawRepresentation) : raw_(rawRepresentation) {
    requireSize(raw_, size);
}

PrivateKey::~PrivateKey() {
    // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimised
    // away.
    OPENSSL_cleanse(raw_.data(), raw_.size());
}

PublicKey PrivateKey::publicKey() const {
    Key key = privateKey(raw_);
    std::string raw(PublicKey::size, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
    // comparison afterwards. signature() uses its length the same way with 64.
    size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
        length != raw.size())
        throw CryptoError("Ed25519-Schlüssel kann nicht verwendet werden");
    return PublicKey(raw);
}

std::string PrivateKey::signature(std::string_view data) const {
    Key key = privateKey(raw_);
    Context context(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes(data),
                       data.size()) != 1 ||
        length != signature.size())
        throw CryptoError("Ed25519-Signatur kann nicht erstellt werden");
    return signature;
}

}  // namespace klt::Ed25519
