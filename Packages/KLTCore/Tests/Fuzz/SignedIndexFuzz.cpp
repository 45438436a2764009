// Catalog indexes and their signature files: decoding, the checks of verify,
// and that an encoded index decodes as the same index. Input: index NUL
// signature. The index is also signed with a key made once, so that the
// checks after the signature are reached.
#include "CatalogKit/SignedIndex.h"
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/Base64.h"

using namespace klt;

namespace {

struct Signer {
    Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    std::vector<TrustedKey> keys{TrustedKey("klt-2026-a", Base64::encode(key.publicKey().rawRepresentation()))};
};

// 2026-06-01T00:00:00Z
const Date now{1780272000};
constexpr std::chrono::seconds clockSkew{600};
constexpr int64_t knownSequence = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 2);
    static const Signer signer;
    try {
        SignedIndex::verify(input[0], input[1], signer.keys, {});
    } catch (const Error&) {
    }
    Base64::decode(input[1]);
    try {
        JSONCoding::decode<IndexSignature>(input[1]);
    } catch (const Error&) {
    }

    const std::string signature = SignedIndex::sign(input[0], signer.key, "klt-2026-a");
    std::optional<CatalogIndex> verified;
    try {
        verified = SignedIndex::verify(input[0], signature, signer.keys,
                                       {.knownSequence = knownSequence, .now = now, .clockSkew = clockSkew});
    } catch (const Error&) {
    }
    CatalogIndex index;
    try {
        index = SignedIndex::decode(input[0]);
    } catch (const Error&) {
        fuzz::require(!verified, "a verified index decodes");
        return 0;
    }
    if (verified) {
        fuzz::require(*verified == index, "verify gives the decoded index");
        fuzz::require(index.format == CatalogIndex::formatTag && index.schemaVersion <= CatalogIndex::supportedSchema,
                      "a verified index has the format and a known schema");
        fuzz::require(index.sequence >= knownSequence, "a verified index is not older than the known one");
        fuzz::require(index.expiresAt > now && index.issuedAt <= now + clockSkew, "a verified index is current");
    }
    try {
        fuzz::require(SignedIndex::decode(SignedIndex::encode(index)) == index, "index reads back");
    } catch (const Error&) {
        fuzz::require(false, "an encoded index decodes");
    }
    return 0;
}
