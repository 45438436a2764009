/*
 * Turns the build's base64 key entries into Ed25519 keys: keys() holds the list, all() walks it
 * past the placeholders, and the TrustedKey constructor decodes each remaining entry or throws.
 */
#include "CatalogKit/TrustedKeys.h"

#include "CatalogKit/CatalogError.h"
#include "KLTFoundation/Base64.h"

#ifndef KLT_CATALOG_PUBLIC_KEY
#error "KLT_CATALOG_PUBLIC_KEY must be set by the build"
#endif

namespace klt {

namespace {

Ed25519::PublicKey decodedKey(const std::string& keyId, std::string_view rawBase64) {
    std::optional<std::string> raw = Base64::decode(rawBase64);
    if (!raw)
        throw CatalogError(CatalogError::BadKey{keyId});
    return Ed25519::PublicKey(*raw);
}

}  // namespace

// decodedKey reads the member keyId_, not the moved-from parameter; this works because keyId_ is
// declared before publicKey_ and so is initialised first. Keep that order.
TrustedKey::TrustedKey(std::string keyId, std::string_view rawBase64)
    : keyId_(std::move(keyId)), publicKey_(decodedKey(keyId_, rawBase64)) {}

namespace TrustedKeys {

const std::vector<Entry>& keys() {
    static const std::vector<Entry> entries = {{"klt-2026-a", KLT_CATALOG_PUBLIC_KEY}};
    return entries;
}

std::vector<TrustedKey> all(const std::vector<Entry>& entries) {
    std::vector<TrustedKey> trusted;
    for (const Entry& entry : entries)
        if (entry.base64 != placeholder)
            trusted.emplace_back(entry.id, entry.base64);
    return trusted;
}

std::vector<TrustedKey> all() {
    return all(keys());
}

}  // namespace TrustedKeys

}  // namespace klt
