#pragma once

#include "CatalogKit/Ed25519.h"

#include <string>
#include <string_view>
#include <vector>

namespace klt {

// A public key that catalog signatures may be made with, under its id.
class TrustedKey {
public:
    // rawBase64: the raw 32-byte key in strict standard base64. Text that does
    // not decode throws CatalogError::BadKey; a key that is not 32 bytes
    // throws Ed25519::CryptoError.
    TrustedKey(std::string keyId, std::string_view rawBase64);

    const std::string& keyId() const { return keyId_; }
    const Ed25519::PublicKey& publicKey() const { return publicKey_; }

private:
    std::string keyId_;
    Ed25519::PublicKey publicKey_;
};

// The keys this build trusts: the only trust anchor for catalog signatures.
namespace TrustedKeys {

struct Entry {
    std::string id;
    std::string base64;
};

// An entry holding exactly this text stands for a key not yet set; it yields no key.
inline constexpr std::string_view placeholder = "PLATZHALTER";

// The built-in list: "klt-2026-a" with the build setting KLT_CATALOG_PUBLIC_KEY
// (the placeholder unless the build sets a key).
const std::vector<Entry>& keys();

// The keys of the entries in order, placeholders skipped. The first bad entry
// throws; there is no partial list.
std::vector<TrustedKey> all(const std::vector<Entry>& entries);

// all(keys()).
std::vector<TrustedKey> all();

}  // namespace TrustedKeys

}  // namespace klt
