/*
 * Verifies a catalog index against a detached signature and produces such signatures. verify works
 * from the outside in: it reads the signature file, picks the key, checks the raw index bytes, and
 * only then decodes them and tests format, schema, sequence and dates. sign builds the matching
 * signature file from bytes that must be published unchanged.
 */
#include "CatalogKit/SignedIndex.h"

#include "CatalogKit/CatalogError.h"
#include "KLTFoundation/Base64.h"

#include <algorithm>

namespace klt {

namespace {

constexpr std::string_view algorithm = "ed25519";

// Text that is not base64 is reported as BadSignature too, so callers see one reason for both
// cases.
void requireValidSignature(const IndexSignature& signature, const TrustedKey& key, std::string_view indexData) {
    std::optional<std::string> bytes = Base64::decode(signature.sig);
    if (!bytes || !key.publicKey().isValidSignature(*bytes, indexData))
        throw CatalogError(CatalogError::BadSignature{});
}

void requireCurrent(const CatalogIndex& index, const SignedIndex::VerifyOptions& options) {
    if (index.format != CatalogIndex::formatTag)
        throw CatalogError(CatalogError::WrongFormat{index.format});
    if (index.schemaVersion > CatalogIndex::supportedSchema)
        throw CatalogError(CatalogError::UnsupportedSchema{index.schemaVersion});
    // Equal sequences pass, so the same index can be loaded again: with 7 known, 7 is accepted and
    // 6 is a Rollback.
    if (options.knownSequence && index.sequence < *options.knownSequence)
        throw CatalogError(CatalogError::Rollback{index.sequence, *options.knownSequence});
    if (!options.now)
        return;
    // An index expiring exactly at now already counts as expired. For issuedAt the limit is
    // inclusive: with a clockSkew of 300 seconds, 300 seconds ahead passes and 301 does not.
    if (!(index.expiresAt > *options.now))
        throw CatalogError(CatalogError::Expired{index.expiresAt});
    if (index.issuedAt > *options.now + options.clockSkew)
        throw CatalogError(CatalogError::NotYetValid{index.issuedAt});
}

}  // namespace

void decode(const JSONValue& json, IndexSignature& out) {
    JSONDecoding::Object object(json);
    object.required("keyId", out.keyId);
    object.required("alg", out.alg);
    object.required("sig", out.sig);
}

JSONValue encode(const IndexSignature& value) {
    return JSONEncoding::Object().add("keyId", value.keyId).add("alg", value.alg).add("sig", value.sig).take();
}

namespace SignedIndex {

CatalogIndex decode(std::string_view indexData) {
    return JSONCoding::decode<CatalogIndex>(indexData);
}

std::string encode(const CatalogIndex& index) {
    return JSONCoding::encode(index, outputFormatting);
}

CatalogIndex verify(std::string_view indexData, std::string_view signatureData,
                    const std::vector<TrustedKey>& trustedKeys, const VerifyOptions& options) {
    auto signature = JSONCoding::decode<IndexSignature>(signatureData);
    if (signature.alg != algorithm)
        throw CatalogError(CatalogError::UnsupportedAlgorithm{signature.alg});
    // Only the first key with this id is tried; a later duplicate is not consulted if the
    // signature fails.
    auto key = std::find_if(trustedKeys.begin(), trustedKeys.end(),
                            [&](const TrustedKey& trusted) { return trusted.keyId() == signature.keyId; });
    if (key == trustedKeys.end())
        throw CatalogError(CatalogError::UnknownKey{signature.keyId});
    requireValidSignature(signature, *key, indexData);
    CatalogIndex index = decode(indexData);
    requireCurrent(index, options);
    return index;
}

std::string sign(std::string_view indexData, const Ed25519::PrivateKey& privateKey, const std::string& keyId) {
    // alg keeps its default, the value verify demands. The 64 signature bytes become 88 base64
    // characters. keyId is not compared with privateKey, so the caller must pass the id under
    // which verifiers hold its public key.
    IndexSignature signature{.keyId = keyId, .sig = Base64::encode(privateKey.signature(indexData))};
    return JSONCoding::encode(signature);
}

}  // namespace SignedIndex

}  // namespace klt
