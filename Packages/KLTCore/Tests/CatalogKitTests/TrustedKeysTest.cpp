/*
 * Checks how Base64 texts become trusted keys, one at a time and as a list. Text that is not
 * Base64 gives a CatalogError naming the key id, while good Base64 of the wrong length lets the
 * CryptoError of the key type through. A list leaves out placeholder entries, keeps the order of
 * the rest and throws at a bad entry instead of skipping it.
 */
#include "CatalogKit/TrustedKeys.h"

#include "CatalogKit/CatalogError.h"
#include "KLTFoundation/Base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::ThrowsMessage;

std::string freshKey() {
    return Base64::encode(Ed25519::PrivateKey::generate().publicKey().rawRepresentation());
}

TEST(TrustedKeysTest, KeyFromBase64) {
    std::string text = freshKey();
    // 32 bytes make eleven groups of four Base64 characters, the last one with padding.
    ASSERT_EQ(text.size(), 44u);
    TrustedKey key("klt-test", text);
    EXPECT_EQ(key.keyId(), "klt-test");
    EXPECT_EQ(Base64::encode(key.publicKey().rawRepresentation()), text);
}

TEST(TrustedKeysTest, RefusesBadKeys) {
    // Strict decoding is expected: the line break at the end and the missing padding after 43
    // characters are both refused. The placeholder is an error here as well; skipping it is the
    // work of TrustedKeys::all.
    for (std::string text :
         {std::string("abc"), freshKey() + "\n", freshKey().substr(0, 43), std::string("PLATZHALTER")}) {
        // Caught by hand so that the error can be compared as a value and not just by its text.
        try {
            TrustedKey key("k-1", text);
            ADD_FAILURE() << text;
        } catch (const CatalogError& error) {
            EXPECT_EQ(error, CatalogError(CatalogError::BadKey{"k-1"}));
            EXPECT_STREQ(error.what(), "Schlüssel k-1 ist ungültig");
        }
    }
    // Valid Base64, but of 31 bytes, so decoding succeeds and the length check of the key throws.
    EXPECT_THAT([] { TrustedKey("k-1", Base64::encode(std::string(31, 'x'))); },
                ThrowsMessage<Ed25519::CryptoError>("Ed25519-Schlüssel muss 32 Bytes lang sein, nicht 31"));
    EXPECT_THAT([] { TrustedKey("k-1", ""); },
                ThrowsMessage<Ed25519::CryptoError>("Ed25519-Schlüssel muss 32 Bytes lang sein, nicht 0"));
}

TEST(TrustedKeysTest, ListsSkipPlaceholdersAndStopAtTheFirstBadEntry) {
    std::string a = freshKey();
    std::string b = freshKey();
    EXPECT_TRUE(TrustedKeys::all({{"klt-2026-a", "PLATZHALTER"}}).empty());
    EXPECT_TRUE(TrustedKeys::all({}).empty());
    std::vector<TrustedKey> keys = TrustedKeys::all({{"a", a}, {"p", "PLATZHALTER"}, {"b", b}});
    // Stops the test before the indexing below could read past the end.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].keyId(), "a");
    EXPECT_EQ(keys[1].keyId(), "b");
    EXPECT_EQ(Base64::encode(keys[1].publicKey().rawRepresentation()), b);
    // Only the exact placeholder text is skipped.
    EXPECT_THAT(
        [&] {
            TrustedKeys::all({{"a", a}, {"p", "platzhalter"}, {"b", b}});
        },
        ThrowsMessage<CatalogError>("Schlüssel p ist ungültig"));
    EXPECT_THAT(
        [&] {
            TrustedKeys::all({{"a", a}, {"s", Base64::encode("short")}});
        },
        ThrowsMessage<Ed25519::CryptoError>("Ed25519-Schlüssel muss 32 Bytes lang sein, nicht 5"));
}

TEST(TrustedKeysTest, BuiltInKeyComesFromTheBuild) {
    const std::vector<TrustedKeys::Entry>& entries = TrustedKeys::keys();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "klt-2026-a");
    std::vector<TrustedKey> keys = TrustedKeys::all();
    // Both kinds of build must pass: with the placeholder the list is empty, with a real key it
    // holds exactly that one.
    if (entries[0].base64 == TrustedKeys::placeholder) {
        EXPECT_TRUE(keys.empty());
    } else {
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].keyId(), "klt-2026-a");
    }
}

}  // namespace
}  // namespace klt
