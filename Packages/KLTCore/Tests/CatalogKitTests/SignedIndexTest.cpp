/*
 * Signs catalog indexes with throwaway keys and checks what SignedIndex::verify accepts, what it
 * refuses and which fault it reports first. An index is encoded to bytes, a Publisher signs
 * exactly those bytes, and verify gets both together with a list of trusted keys and the options
 * for sequence and time. Times hang on one fixed now, so results do not depend on the clock of the
 * machine. Faults in the catalog surface as CatalogError with an exact German text, malformed JSON
 * as DecodingError.
 */
#include "CatalogKit/SignedIndex.h"

#include "CatalogKit/CatalogError.h"
#include "KLTFoundation/Base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

// Dereferences the parse result without a test, so the text must be a valid ISO 8601 date.
Date date(const char* text) {
    return *Date::parseISO8601(text);
}

using namespace std::chrono_literals;
using ::testing::ThrowsMessage;

const Date now = date("2026-03-01T12:00:00Z");
// Has to stay below now: constants of one source file are initialised in the order of their
// definitions, and this one copies now. No knownSequence is given here, so tests that need the
// rollback check build their own options.
const SignedIndex::VerifyOptions atNow{.now = now, .clockSkew = 600s};

// A signing identity for one test. Each object generates its own key pair, but all start with the
// same keyId, so two publishers are told apart by their keys and not by their ids. The tests with
// a stranger and an impostor rest on that.
struct Publisher {
    Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    std::string keyId = "klt-2026-a";

    // Hands out the public half only. The keyId is read at the time of the call, so a test that
    // renames a publisher must do so before calling this.
    TrustedKey trusted() const { return TrustedKey(keyId, Base64::encode(key.publicKey().rawRepresentation())); }
    std::string sign(std::string_view data) const { return SignedIndex::sign(data, key, keyId); }
};

// An index that passes every check at now: issued an hour earlier, valid for another day, and with
// sequence 7, the same number the tests pass as knownSequence. Tests change single fields of it to
// provoke one failure at a time.
CatalogIndex validIndex() {
    CatalogIndex index{.sequence = 7, .issuedAt = now - 3600s, .expiresAt = now + 86400s};
    index.games.push_back(GameEntry{.id = "g",
                                    .version = 1,
                                    .title = "G",
                                    .schemaVersion = 1,
                                    .minAppVersion = *SemVer::parse("0.1"),
                                    .package = {"https://cdn.example/g.tar", "00", 1}});
    return index;
}

// Writes a signature file by hand, for contents that Publisher::sign would not produce, such as a
// wrong algorithm name. The sig text goes in as given, without Base64 encoding, so broken Base64
// can be tried as well; quote keeps the JSON valid even with a line break in it.
std::string signatureFile(std::string_view keyId, std::string_view alg, std::string_view sig) {
    return "{\"keyId\": " + JSONValue::quote(keyId) + ", \"alg\": " + JSONValue::quote(alg) +
           ", \"sig\": " + JSONValue::quote(sig) + "}";
}

TEST(SignedIndexTest, SignThenVerifyAcceptsTheSameBytes) {
    Publisher publisher;
    CatalogIndex index = validIndex();
    std::string bytes = SignedIndex::encode(index);
    // The known sequence equals that of the index: reading the same catalog again is no rollback.
    CatalogIndex verified = SignedIndex::verify(bytes, publisher.sign(bytes), {publisher.trusted()},
                                                {.knownSequence = 7, .now = now, .clockSkew = 600s});
    EXPECT_EQ(verified, index);

    IndexSignature signature = JSONCoding::decode<IndexSignature>(publisher.sign(bytes));
    EXPECT_EQ(signature.keyId, "klt-2026-a");
    EXPECT_EQ(signature.alg, "ed25519");
    EXPECT_EQ(Base64::decode(signature.sig)->size(), 64u);
}

TEST(SignedIndexTest, SignatureFileIsCompactWithEscapedSlashes) {
    // RFC 8032 test 3: deterministic, and its base64 holds a "/".
    Ed25519::PrivateKey key(*Base64::decode("xajM3N+gn7zdw1PdIba2sYfLiGRXdlnGlu22TssRBXp="));
    // The whole text is compared, so the order of the fields and the missing spaces are fixed too.
    // In the raw string the backslash before the slash is a real character of the file.
    EXPECT_EQ(SignedIndex::sign("\xaf\x82", key, "klt-2026-a"),
              R"({"keyId":"klt-2026-a","alg":"ed25519",)"
              R"("sig":"YpHWV97sJAJIJ+acOr4BowzlSKKEdDpEXjaA19taw6wY\/5tTjRbykK5n92CYTcZZSnwV6XFu0o3AJ77O6h7ECg=="})");
}

// Shows the order of the checks by giving verify inputs with several faults and expecting the
// message of the earliest one. The order is algorithm, key id, signature, format, schema,
// rollback, expiry, issue date.
TEST(SignedIndexTest, FailuresInTheirOrder) {
    Publisher publisher;
    // Has the same keyId as publisher, so its signatures get past the key lookup and fail at the
    // signature itself.
    Publisher stranger;
    std::vector<TrustedKey> keys = {publisher.trusted()};
    std::string good = SignedIndex::encode(validIndex());
    // The raw 64 bytes, needed to build a shortened but still well-formed Base64 signature below.
    std::string goodSig = Base64::decode(JSONCoding::decode<IndexSignature>(publisher.sign(good)).sig).value();

    // Changes a valid index and encodes it again. The result is signed afterwards, so its
    // signature holds and only the checks on the fields can fail.
    auto indexWith = [](auto change) {
        CatalogIndex index = validIndex();
        change(index);
        return SignedIndex::encode(index);
    };
    // Breaks all five field checks at once. Each of the following indexes repairs the check that
    // was reported before and keeps the later faults, so the next message in the order must
    // appear.
    std::string everythingWrong = indexWith([](CatalogIndex& index) {
        index.format = "other.catalog";
        index.schemaVersion = 2;
        index.sequence = 6;
        index.expiresAt = now - 1s;
        // One second more than the clock skew of 600 seconds allows.
        index.issuedAt = now + 601s;
    });
    std::string schemaAndLater = indexWith([](CatalogIndex& index) {
        index.schemaVersion = 2;
        index.sequence = 6;
        // Equal to now on purpose: an index counts as expired from the very second of expiresAt.
        index.expiresAt = now;
        index.issuedAt = now + 601s;
    });
    std::string rollbackAndLater = indexWith([](CatalogIndex& index) {
        index.sequence = 6;
        index.expiresAt = now;
        index.issuedAt = now + 601s;
    });
    std::string expiredAndLater = indexWith([](CatalogIndex& index) {
        index.expiresAt = now;
        index.issuedAt = now + 601s;
    });
    std::string notYetValid = indexWith([](CatalogIndex& index) { index.issuedAt = now + 601s; });
    std::string changedByte = good;
    // Finds the title with its quotes and changes the letter after the first quote. The id is a
    // small "g" and does not match. The JSON stays well-formed, so it is the signature that gives
    // the change away. The search text must follow the title in validIndex.
    changedByte[changedByte.find("\"G\"") + 1] = 'H';

    struct Case {
        const char* name;
        std::string index;
        std::string signature;
        std::vector<TrustedKey> keys;
        std::string message;
    };
    // 64 bytes give 88 Base64 characters. The case with a line break cuts them at 44, between two
    // groups of four, so the break is the only thing wrong with the text.
    const std::string sig64 = Base64::encode(goodSig);
    // The short text "AAAA" is valid Base64 for three bytes, far too few for a signature. Together
    // with an unknown id or algorithm it proves that those are reported before the signature is
    // looked at.
    const Case cases[] = {
        {"alg with capital E, unknown key, bad signature", good, signatureFile("nobody", "Ed25519", "AAAA"), keys,
         "Signaturverfahren Ed25519 wird nicht unterstützt"},
        {"unknown key before bad signature", good, signatureFile("nobody", "ed25519", "AAAA"), keys,
         "Katalog ist mit unbekanntem Schlüssel nobody signiert"},
        {"no trusted keys",
         good,
         publisher.sign(good),
         {},
         "Katalog ist mit unbekanntem Schlüssel klt-2026-a signiert"},
        {"key ids compare exactly", good, signatureFile("KLT-2026-a", "ed25519", sig64), keys,
         "Katalog ist mit unbekanntem Schlüssel KLT-2026-a signiert"},
        {"sig not base64", good, signatureFile("klt-2026-a", "ed25519", "not base64!"), keys,
         "Katalog-Signatur ist ungültig"},
        {"sig with a line break", good,
         signatureFile("klt-2026-a", "ed25519", sig64.substr(0, 44) + "\n" + sig64.substr(44)), keys,
         "Katalog-Signatur ist ungültig"},
        {"sig of 63 bytes", good, signatureFile("klt-2026-a", "ed25519", Base64::encode(goodSig.substr(0, 63))), keys,
         "Katalog-Signatur ist ungültig"},
        {"signed by another key", good, stranger.sign(good), keys, "Katalog-Signatur ist ungültig"},
        {"one byte changed", changedByte, publisher.sign(good), keys, "Katalog-Signatur ist ungültig"},
        {"line break added", good + "\n", publisher.sign(good), keys, "Katalog-Signatur ist ungültig"},
        {"bad signature over bytes that are not JSON", "not json", stranger.sign("not json"), keys,
         "Katalog-Signatur ist ungültig"},
        {"format first", everythingWrong, publisher.sign(everythingWrong), keys,
         "Unbekanntes Katalogformat other.catalog"},
        {"then schema", schemaAndLater, publisher.sign(schemaAndLater), keys,
         "Katalog-Schema 2 wird von dieser App-Version nicht unterstützt"},
        {"then rollback", rollbackAndLater, publisher.sign(rollbackAndLater), keys,
         "Katalog ist älter als der bekannte Stand (6 < 7)"},
        {"then expiry, exactly at now", expiredAndLater, publisher.sign(expiredAndLater), keys,
         "Katalog ist seit 2026-03-01 12:00:00 +0000 abgelaufen"},
        {"then issue date", notYetValid, publisher.sign(notYetValid), keys,
         "Katalog ist erst ab 2026-03-01 12:10:01 +0000 gültig"},
    };
    // With these options the limits are sequence 7 and an issue date of at most 12:10:00; the last
    // case is issued at 12:10:01.
    const SignedIndex::VerifyOptions options{.knownSequence = 7, .now = now, .clockSkew = 600s};
    for (const Case& c : cases)
        EXPECT_THAT([&] { SignedIndex::verify(c.index, c.signature, c.keys, options); },
                    ThrowsMessage<CatalogError>(c.message))
            << c.name;
}

// A key is picked by its id alone. When its signature check fails, later keys with the same id get
// no turn, so the order of the list decides.
TEST(SignedIndexTest, OnlyTheFirstKeyWithTheIdIsTried) {
    Publisher publisher;
    Publisher impostor;
    std::string bytes = SignedIndex::encode(validIndex());
    std::string signature = publisher.sign(bytes);
    EXPECT_THAT(
        [&] {
            // Both entries carry the same id and the wrong key stands first, so verification fails
            // although the right key is in the list.
            SignedIndex::verify(bytes, signature, {impostor.trusted(), publisher.trusted()}, atNow);
        },
        ThrowsMessage<CatalogError>("Katalog-Signatur ist ungültig"));
    Publisher other;
    // With a different id the first entry is passed over and the second one is used.
    other.keyId = "other";
    EXPECT_NO_THROW(SignedIndex::verify(bytes, signature, {other.trusted(), publisher.trusted()}, atNow));
}

// Malformed JSON in the signature file or in a properly signed index must reach the caller as
// DecodingError, so it can be told from a catalog that was refused.
TEST(SignedIndexTest, DecodingErrorsPassThrough) {
    Publisher publisher;
    std::vector<TrustedKey> keys = {publisher.trusted()};
    std::string bytes = SignedIndex::encode(validIndex());
    // Three ways to fail: no JSON at all, a missing sig, and null where a text is expected.
    for (std::string signature : {std::string("not json"), std::string(R"({"keyId": "klt-2026-a", "alg": "ed25519"})"),
                                  std::string(R"({"keyId": "klt-2026-a", "alg": null, "sig": ""})")})
        EXPECT_THROW(SignedIndex::verify(bytes, signature, keys, atNow), DecodingError) << signature;
    // Signed, but not an index: the decoding error, not a catalog error.
    for (std::string index : {std::string("not json"), std::string(R"({"format": "kaltris.catalog"})")})
        EXPECT_THROW(SignedIndex::verify(index, publisher.sign(index), keys, atNow), DecodingError);
    // Unknown keys in the signature file are ignored.
    std::string signature = publisher.sign(bytes);
    // Position 1 is directly behind the opening brace; the comma at the end of the inserted text
    // joins it to the first real field.
    signature.insert(1, R"("comment": 1, )");
    EXPECT_NO_THROW(SignedIndex::verify(bytes, signature, keys, atNow));
}

TEST(SignedIndexTest, BoundariesThatPass) {
    Publisher publisher;
    std::vector<TrustedKey> keys = {publisher.trusted()};
    // The verification of a signed index with these fields.
    auto verification = [&](int64_t sequence, std::optional<int64_t> known, Date issuedAt, Date expiresAt,
                            std::optional<Date> at, std::chrono::seconds skew) {
        CatalogIndex index = validIndex();
        index.sequence = sequence;
        index.issuedAt = issuedAt;
        index.expiresAt = expiresAt;
        std::string bytes = SignedIndex::encode(index);
        // Returns the check instead of running it, so the same helper serves EXPECT_NO_THROW,
        // which calls it, and ThrowsMessage, which takes a callable. Capturing by copy is needed
        // because bytes and the parameters are gone once the outer lambda returns.
        return [=, signature = publisher.sign(bytes)] {
            SignedIndex::verify(bytes, signature, keys, {.knownSequence = known, .now = at, .clockSkew = skew});
        };
    };
    EXPECT_NO_THROW(verification(7, 7, now, now + 1s, now, 600s)());
    EXPECT_NO_THROW(verification(8, 7, now, now + 1s, now, 600s)());
    EXPECT_NO_THROW(verification(-5, std::nullopt, now, now + 1s, now, 600s)());
    // An issue date exactly 600 seconds ahead is still allowed. The expiry lies before the issue
    // date here, and that passes too: each is compared with now, not with the other.
    EXPECT_NO_THROW(verification(1, 1, now + 600s, now + 1s, now, 600s)());
    // The same index with one second less of skew: 600 is more than 599, so it is not valid yet.
    EXPECT_THAT(verification(1, 1, now + 600s, now + 1s, now, 599s),
                ThrowsMessage<CatalogError>("Katalog ist erst ab 2026-03-01 12:10:00 +0000 gültig"));
    // How a cached index is read again: no sequence, no time tests.
    EXPECT_NO_THROW(
        verification(1, std::nullopt, date("2020-01-01T00:00:00Z"), date("2020-02-01T00:00:00Z"), std::nullopt, 0s)());
    // Lower schemas pass.
    CatalogIndex old = validIndex();
    // Only a higher schema than the supported one is refused; 0 is below the 1 of validIndex.
    old.schemaVersion = 0;
    std::string bytes = SignedIndex::encode(old);
    EXPECT_EQ(SignedIndex::verify(bytes, publisher.sign(bytes), keys, atNow).schemaVersion, 0);
}

TEST(SignedIndexTest, ErrorTextsAndEquality) {
    using E = CatalogError;
    // Dates are printed in UTC: 13:00 at +01:00 appears as 12:00:00 +0000. Negative numbers keep
    // their sign.
    const std::pair<E::Reason, const char*> cases[] = {
        {E::BadKey{"k1"}, "Schlüssel k1 ist ungültig"},
        {E::UnknownKey{"k2"}, "Katalog ist mit unbekanntem Schlüssel k2 signiert"},
        {E::UnsupportedAlgorithm{"rsa"}, "Signaturverfahren rsa wird nicht unterstützt"},
        {E::WrongFormat{""}, "Unbekanntes Katalogformat "},
        {E::UnsupportedSchema{-3}, "Katalog-Schema -3 wird von dieser App-Version nicht unterstützt"},
        {E::Rollback{-1, 12}, "Katalog ist älter als der bekannte Stand (-1 < 12)"},
        {E::Expired{date("2026-03-01T13:00:00+01:00")}, "Katalog ist seit 2026-03-01 12:00:00 +0000 abgelaufen"},
        {E::NotYetValid{date("2027-12-31T23:59:59Z")}, "Katalog ist erst ab 2027-12-31 23:59:59 +0000 gültig"},
        {E::BadSignature{}, "Katalog-Signatur ist ungültig"},
    };
    for (const auto& [reason, message] : cases)
        EXPECT_STREQ(E(reason).what(), message);
    // Equality looks at the kind of error and at its values in order, so swapped sequences differ,
    // and so do two kinds that hold the same id.
    EXPECT_EQ(E(E::Rollback{6, 7}), E(E::Rollback{6, 7}));
    EXPECT_FALSE(E(E::Rollback{6, 7}) == E(E::Rollback{7, 6}));
    EXPECT_FALSE(E(E::BadKey{"a"}) == E(E::UnknownKey{"a"}));
}

}  // namespace
}  // namespace klt
