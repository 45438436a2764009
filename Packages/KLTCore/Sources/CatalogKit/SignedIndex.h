#pragma once

#include "CatalogKit/CatalogModels.h"
#include "CatalogKit/Ed25519.h"
#include "CatalogKit/TrustedKeys.h"
#include "KLTFoundation/Date.h"
#include "KLTFoundation/JSONCoding.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// The detached signature file that accompanies an index file ("index.json.sig").
struct IndexSignature {
    std::string keyId;
    std::string alg = "ed25519";
    std::string sig;  // the 64-byte Ed25519 signature of the index bytes, standard base64

    bool operator==(const IndexSignature&) const = default;
};

void decode(const JSONValue& json, IndexSignature& out);
JSONValue encode(const IndexSignature& value);

// Trusting a catalog index through its signature, and making one.
namespace SignedIndex {

// The writer settings of index files: pretty-printed, sorted keys, "/" as is.
inline constexpr JSONCoding::OutputFormatting outputFormatting{
    .prettyPrinted = true, .sortedKeys = true, .withoutEscapingSlashes = true};

// The reader of index files (ISO 8601 dates); DecodingError on any problem.
CatalogIndex decode(std::string_view indexData);

// The writer of index files, for the publisher's side. A verified index is
// never re-encoded: the signature covers the file's exact bytes.
std::string encode(const CatalogIndex& index);

// What verify checks beyond signature, format and schema.
struct VerifyOptions {
    std::optional<int64_t> knownSequence{};  // the lowest sequence accepted
    // The time at which the index must be valid; nothing: no time checks (a
    // cached index read again).
    std::optional<Date> now{};
    std::chrono::seconds clockSkew{};  // how far issuedAt may lie after now
};

// The index of indexData if signatureData is a valid signature of exactly
// these bytes by the trusted key of its id, and the index is current. Checks,
// first failure wins: signature file decodes (DecodingError); alg is
// "ed25519" (UnsupportedAlgorithm); first key with its id (UnknownKey); sig
// decodes and verifies (BadSignature); only then the index decodes
// (DecodingError); format (WrongFormat); schema at most 1
// (UnsupportedSchema); sequence not below knownSequence, when given
// (Rollback); with now given, expiresAt later than now (Expired) and issuedAt
// not later than now + clockSkew (NotYetValid).
CatalogIndex verify(std::string_view indexData, std::string_view signatureData,
                    const std::vector<TrustedKey>& trustedKeys, const VerifyOptions& options);

// The bytes of a signature file for indexData: compact JSON of an
// IndexSignature with "/" escaped, as the reference encoder writes it.
std::string sign(std::string_view indexData, const Ed25519::PrivateKey& privateKey, const std::string& keyId);

}  // namespace SignedIndex

}  // namespace klt
