// Catalog indexes and their signature files: decoding, the checks of verify,
// and that an encoded index decodes as the same index. Input: index NUL signature.
#include "CatalogKit/SignedIndex.h"
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/Base64.h"

using namespace klt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 2);
    static const std::vector<TrustedKey> keys{TrustedKey("klt-2026-a", std::string(43, 'A') + "=")};
    try {
        SignedIndex::verify(input[0], input[1], keys, {});
    } catch (const Error&) {
    }
    Base64::decode(input[1]);
    try {
        JSONCoding::decode<IndexSignature>(input[1]);
    } catch (const Error&) {
    }
    CatalogIndex index;
    try {
        index = SignedIndex::decode(input[0]);
    } catch (const Error&) {
        return 0;
    }
    try {
        fuzz::require(SignedIndex::decode(SignedIndex::encode(index)) == index, "index reads back");
    } catch (const Error&) {
        fuzz::require(false, "an encoded index decodes");
    }
    return 0;
}
