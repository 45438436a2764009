/*
 * Pins Ed25519 keys and signatures from two sides: published vectors fix the exact bytes, and
 * freshly generated pairs show what verification refuses. Hex text goes through fromHex into raw
 * byte strings, the form in which keys, messages and signatures are passed around. A signature
 * that does not fit is answered with false, while a key of the wrong length throws from its
 * constructor.
 */
#include "CatalogKit/Ed25519.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::ThrowsMessage;

// Turns two hex digits at a time into one byte, so "af82" gives the two bytes 0xaf and 0x82.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    // Testing i + 1 keeps each substr at two digits; a single digit left at the end is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// RFC 8032, section 7.1, tests 1 to 3.
struct Vector {
    const char* secretKey;
    const char* publicKey;
    const char* message;
    const char* signature;
};
const Vector vectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027beceea1ec40a"},
};

TEST(Ed25519Test, RfcVectors) {
    for (const Vector& vector : vectors) {
        Ed25519::PrivateKey key(fromHex(vector.secretKey));
        std::string message = fromHex(vector.message);
        EXPECT_EQ(key.publicKey().rawRepresentation(), fromHex(vector.publicKey));
        // Ed25519 signing uses no random input, so the signature can be compared byte for byte.
        EXPECT_EQ(key.signature(message), fromHex(vector.signature));
        Ed25519::PublicKey publicKey(fromHex(vector.publicKey));
        EXPECT_TRUE(publicKey.isValidSignature(fromHex(vector.signature), message));
    }
}

TEST(Ed25519Test, RefusesChangedDataSignaturesAndOtherKeys) {
    Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    Ed25519::PublicKey publicKey = key.publicKey();
    std::string data = "{\"format\":\"kaltris.catalog\"}";
    std::string signature = key.signature(data);
    ASSERT_EQ(signature.size(), 64u);
    EXPECT_TRUE(publicKey.isValidSignature(signature, data));

    std::string changed = data;
    // Flips the lowest bit of one letter: "format" becomes "fnrmat", with the length unchanged.
    changed[3] ^= 1;
    std::string flipped = signature;
    flipped[10] ^= 0x20;
    EXPECT_FALSE(publicKey.isValidSignature(signature, changed));
    EXPECT_FALSE(publicKey.isValidSignature(signature, data + "\n"));
    EXPECT_FALSE(publicKey.isValidSignature(flipped, data));
    EXPECT_FALSE(publicKey.isValidSignature(signature.substr(0, 63), data));
    // std::string counts the appended zero byte, so this signature has 65 bytes and differs from
    // the good one in length only.
    EXPECT_FALSE(publicKey.isValidSignature(signature + '\0', data));
    EXPECT_FALSE(publicKey.isValidSignature("", data));
    EXPECT_FALSE(Ed25519::PrivateKey::generate().publicKey().isValidSignature(signature, data));
}

TEST(Ed25519Test, KeysMustBe32Bytes) {
    for (size_t size : {0, 31, 33, 64}) {
        std::string raw(size, 'k');
        const auto wrongSize = ThrowsMessage<Ed25519::CryptoError>("Ed25519-Schlüssel muss 32 Bytes lang sein, nicht " +
                                                                   std::to_string(size));
        // The braces matter: PublicKey(raw) as a statement would declare a new variable named raw
        // instead of building a key from the bytes.
        EXPECT_THAT([&] { Ed25519::PublicKey{raw}; }, wrongSize) << size;
        EXPECT_THAT([&] { Ed25519::PrivateKey{raw}; }, wrongSize) << size;
    }
}

}  // namespace
}  // namespace klt
