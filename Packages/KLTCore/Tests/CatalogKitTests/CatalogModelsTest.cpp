/*
 * Checks the catalog index between JSON text and records: what decodes, what is refused and with
 * which message, and how records are written back. Two sample texts carry most tests, one with all
 * fields and one with just the required ones; a helper changes a single member of such a text, so
 * that a refusal can be traced to that member. The last tests leave JSON aside and look at
 * references, lookup, hashing and the verdict on a game entry.
 */
#include "CatalogKit/CatalogModels.h"

#include "CatalogKit/Capabilities.h"
#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/JSONCoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// Every field present, plus keys the records do not know.
const char* const fullIndex = R"({
  "format": "kaltris.catalog", "schemaVersion": 1, "sequence": 42,
  "issuedAt": "2026-03-01T12:00:00Z", "expiresAt": "2026-04-01T00:00:00+02:00",
  "publisher": {"name": "unknown keys are ignored"},
  "games": [{
    "id": "witcher3", "version": 3, "title": "The Witcher 3", "schemaVersion": 1, "minAppVersion": "0.1.2",
    "requiredCapabilities": ["store.steam", "graphics.dxmt"],
    "package": {"url": "games/witcher3-3.tar.xz", "sha256": "ab01", "size": 5000000000, "mirror": "x"},
    "engines": ["wine@10.0"], "components": ["dxmt@0.6"], "status": "beta",
    "testedOn": [{"macOS": "26.1", "chip": "M4", "note": "60 fps"}, {"macOS": "26.0", "chip": "M1"}]
  }],
  "engines": [{
    "id": "wine", "version": "10.0", "arch": "x86_64", "requiresRosetta": true,
    "artifact": {"url": "https://cdn.example/e/wine-10.0.aar", "sha256": "cd02", "size": 123},
    "license": "LGPL-2.1", "sourceURL": "https://src.example/wine", "minMacOS": "15.0", "brokenOn": ["26.2"]
  }],
  "components": [{
    "id": "dxmt", "version": "0.6", "acquire": "thirdParty",
    "artifact": {"url": "c/dxmt.tar.xz", "sha256": "ef03", "size": 7}, "subpath": "dxmt-0.6/x64",
    "license": "MIT", "licenseURL": "https://l.example/mit", "requiresLicenseConsent": true,
    "archiveFormat": "tar.xz", "licenseFile": "LICENSE.txt",
    "overlay": [{"from": "lib/dxmt.dll", "to": "lib/wine/x86_64-windows/d3d11.dll"}],
    "env": {"DXMT_LOG": "1", "A": ""}
  }]
})";

// Only the required fields.
const char* const minimalIndex = R"({
  "format": "kaltris.catalog", "schemaVersion": 1, "sequence": 1,
  "issuedAt": "2026-03-01T12:00:00Z", "expiresAt": "2026-04-01T12:00:00Z",
  "games": [{
    "id": "g", "version": 1, "title": "G", "schemaVersion": 1, "minAppVersion": "0.1",
    "requiredCapabilities": [], "package": {"url": "g.tar", "sha256": "00", "size": 1},
    "engines": [], "components": [], "status": "verified"
  }],
  "engines": [{
    "id": "wine", "version": "9", "arch": "arm64", "requiresRosetta": false,
    "artifact": {"url": "w", "sha256": "11", "size": 2}, "license": "LGPL"
  }],
  "components": [{"id": "d3dmetal", "version": "2.1", "acquire": "userImport", "license": "EULA", "overlay": []}]
})";

// The text must be a valid date, since the result is dereferenced unchecked.
Date date(const char* text) {
    return *Date::parseISO8601(text);
}

// The index as JSON, with one member of the object at pointer replaced (or removed when value is empty).
std::string changed(const char* index, std::string_view pointer, std::optional<std::string> value) {
    JSONValue json = JSONValue::parse(index);
    // Splits the pointer into parent and key: "/games/0/title" gives the parent "/games/0" and the
    // key "title". For "/games" the parent is empty, which stands for the whole document.
    std::vector<std::string> tokens = JSONValue::pointerTokens(pointer);
    std::string key = tokens.back();
    tokens.pop_back();
    std::string parent;
    for (const std::string& token : tokens)
        parent += "/" + token;
    // The cast is allowed because json itself is not const. The parent must exist and be an
    // object; both results are dereferenced unchecked.
    JSONValue::Object& members = *const_cast<JSONValue*>(json.valueAt(parent))->objectValue();
    // Erasing first keeps the key from appearing twice. A key that was not there is simply added
    // below, which is how optional fields get an explicit null.
    std::erase_if(members, [&](const JSONValue::Member& member) { return member.first == key; });
    // The value is JSON text, so a string brings its own quotes: "\"neu\"" is a string, "3" a
    // number and "null" a null. Only an empty optional leaves the key out.
    if (value)
        members.emplace_back(key, JSONValue::parse(*value));
    return JSONCoding::write(json);
}

// Also shows that unknown keys do no harm: "publisher" in the index and "mirror" in the package
// have no field to go to.
TEST(CatalogModelsTest, DecodesEveryField) {
    CatalogIndex index = SignedIndex::decode(fullIndex);
    EXPECT_EQ(index.format, "kaltris.catalog");
    EXPECT_EQ(index.schemaVersion, 1);
    EXPECT_EQ(index.sequence, 42);
    EXPECT_EQ(index.issuedAt, date("2026-03-01T12:00:00Z"));
    // The text gives midnight on 1 April at +02:00, which is 22:00 UTC on 31 March. An ignored
    // offset would show here.
    EXPECT_EQ(index.expiresAt, date("2026-03-31T22:00:00Z"));

    ASSERT_EQ(index.games.size(), 1u);
    const GameEntry& game = index.games[0];
    EXPECT_EQ(game.id, "witcher3");
    EXPECT_EQ(game.version, 3);
    EXPECT_EQ(game.title, "The Witcher 3");
    EXPECT_EQ(game.schemaVersion, 1);
    EXPECT_EQ(game.minAppVersion, *SemVer::parse("0.1.2"));
    EXPECT_EQ(game.requiredCapabilities, (std::vector<std::string>{"store.steam", "graphics.dxmt"}));
    // The size is larger than 32 bits can hold, so a narrower type on the way would change it.
    EXPECT_EQ(game.package, (Artifact{"games/witcher3-3.tar.xz", "ab01", 5000000000}));
    EXPECT_EQ(game.engines, std::vector<std::string>{"wine@10.0"});
    EXPECT_EQ(game.components, std::vector<std::string>{"dxmt@0.6"});
    EXPECT_EQ(game.status, GameEntry::Status::beta);
    // The second entry has no note in the JSON and must come out without a value, not with an
    // empty text.
    EXPECT_EQ(game.testedOn,
              (std::vector<GameEntry::TestedOn>{{"26.1", "M4", "60 fps"}, {"26.0", "M1", std::nullopt}}));

    ASSERT_EQ(index.engines.size(), 1u);
    // The values are given by position, so they depend on the order of the record's members.
    EXPECT_EQ(index.engines[0], (EngineEntry{"wine",
                                             "10.0",
                                             "x86_64",
                                             true,
                                             {"https://cdn.example/e/wine-10.0.aar", "cd02", 123},
                                             "LGPL-2.1",
                                             "https://src.example/wine",
                                             "15.0",
                                             std::vector<std::string>{"26.2"}}));

    ASSERT_EQ(index.components.size(), 1u);
    const ComponentEntry& component = index.components[0];
    EXPECT_EQ(component.id, "dxmt");
    EXPECT_EQ(component.version, "0.6");
    EXPECT_EQ(component.acquire, ComponentEntry::Acquire::thirdParty);
    EXPECT_EQ(component.artifact, (Artifact{"c/dxmt.tar.xz", "ef03", 7}));
    EXPECT_EQ(component.subpath, "dxmt-0.6/x64");
    EXPECT_EQ(component.license, "MIT");
    EXPECT_EQ(component.licenseURL, "https://l.example/mit");
    EXPECT_EQ(component.requiresLicenseConsent, true);
    EXPECT_EQ(component.archiveFormat, "tar.xz");
    EXPECT_EQ(component.licenseFile, "LICENSE.txt");
    EXPECT_EQ(component.overlay,
              (std::vector<ComponentEntry::OverlaySpec>{{"lib/dxmt.dll", "lib/wine/x86_64-windows/d3d11.dll"}}));
    // The empty value of A is kept as an entry. The map sorts its keys, so their order in the JSON
    // does not matter.
    EXPECT_EQ(component.env, (std::map<std::string, std::string>{{"A", ""}, {"DXMT_LOG", "1"}}));
}

// A missing optional field and one set to null must decode alike.
TEST(CatalogModelsTest, AbsentOptionalsMissingOrNull) {
    std::string withNulls = changed(minimalIndex, "/games/0/testedOn", "null");
    // Each round works on the result of the one before, so the text ends up with all these fields
    // null at once. The keys are not in the minimal index and get added.
    for (auto [pointer, key] : {std::pair{"/engines/0", "sourceURL"},
                                {"/engines/0", "minMacOS"},
                                {"/engines/0", "brokenOn"},
                                {"/components/0", "artifact"},
                                {"/components/0", "subpath"},
                                {"/components/0", "licenseURL"},
                                {"/components/0", "requiresLicenseConsent"},
                                {"/components/0", "archiveFormat"},
                                {"/components/0", "licenseFile"},
                                {"/components/0", "env"}})
        withNulls = changed(withNulls.c_str(), std::string(pointer) + "/" + key, "null");
    // The first text has the keys missing, the second has them as null; the same expectations hold
    // for both.
    for (const std::string& text : {std::string(minimalIndex), withNulls}) {
        CatalogIndex index = SignedIndex::decode(text);
        EXPECT_EQ(index.games[0].testedOn, std::nullopt);
        const EngineEntry& engine = index.engines[0];
        EXPECT_FALSE(engine.sourceURL || engine.minMacOS || engine.brokenOn);
        const ComponentEntry& c = index.components[0];
        EXPECT_FALSE(c.artifact || c.subpath || c.licenseURL || c.requiresLicenseConsent || c.archiveFormat ||
                     c.licenseFile || c.env);
        EXPECT_EQ(c.acquire, ComponentEntry::Acquire::userImport);
    }
    // The note lies inside an entry of testedOn, which is itself absent in the minimal index, so
    // it is tried on a record of its own.
    GameEntry::TestedOn tested =
        JSONCoding::decode<GameEntry::TestedOn>(R"({"macOS": "26", "chip": "M2", "note": null})");
    EXPECT_EQ(tested.note, std::nullopt);
}

TEST(CatalogModelsTest, EmptyListsDecode) {
    // The calls nest from the inside out, each taking the text of the one within. The temporaries
    // live until the whole expression ends, so the c_str() pointers stay valid.
    CatalogIndex index = SignedIndex::decode(
        changed(changed(changed(minimalIndex, "/games", "[]").c_str(), "/engines", "[]").c_str(), "/components", "[]"));
    EXPECT_TRUE(index.games.empty() && index.engines.empty() && index.components.empty());
}

// Every case breaks one member of the minimal index and expects the error to name the path to it,
// with list positions in brackets.
TEST(CatalogModelsTest, RefusesBadShapes) {
    struct Case {
        const char* pointer;
        std::optional<std::string> value;  // nothing: key removed
        const char* message;
    };
    // A required field refuses null just as it refuses to be missing. Types are not converted: the
    // text "1" is no number, and 1 is no text for env. Dates need the T and take no fractions of a
    // second, and enumeration texts must match in case. A component may lack its artifact, but one
    // that is given must be complete, hence the error at its size.
    const Case cases[] = {
        {"/format", std::nullopt, "Ungültige Daten bei „format“: "},
        {"/schemaVersion", std::nullopt, "Ungültige Daten bei „schemaVersion“: "},
        {"/sequence", std::nullopt, "Ungültige Daten bei „sequence“: "},
        {"/issuedAt", std::nullopt, "Ungültige Daten bei „issuedAt“: "},
        {"/expiresAt", std::nullopt, "Ungültige Daten bei „expiresAt“: "},
        {"/games", std::nullopt, "Ungültige Daten bei „games“: "},
        {"/engines", std::nullopt, "Ungültige Daten bei „engines“: "},
        {"/components", std::nullopt, "Ungültige Daten bei „components“: "},
        {"/sequence", "null", "Ungültige Daten bei „sequence“: "},
        {"/sequence", "\"1\"", "Ungültige Daten bei „sequence“: "},
        {"/issuedAt", "\"2026-03-01 12:00:00\"", "Ungültige Daten bei „issuedAt“: "},
        {"/issuedAt", "\"2026-03-01T12:00:00.5Z\"", "Ungültige Daten bei „issuedAt“: "},
        {"/games/0/status", "\"Verified\"", "Ungültige Daten bei „games[0].status“: "},
        {"/games/0/package", std::nullopt, "Ungültige Daten bei „games[0].package“: "},
        {"/games/0/minAppVersion", "\"neu\"", "Ungültige Daten bei „games[0].minAppVersion“: Ungültige Version neu"},
        {"/games/0/title", "3", "Ungültige Daten bei „games[0].title“: "},
        {"/engines/0/requiresRosetta", "\"no\"", "Ungültige Daten bei „engines[0].requiresRosetta“: "},
        {"/engines/0/artifact", std::nullopt, "Ungültige Daten bei „engines[0].artifact“: "},
        {"/components/0/acquire", "\"thirdparty\"", "Ungültige Daten bei „components[0].acquire“: "},
        {"/components/0/overlay", std::nullopt, "Ungültige Daten bei „components[0].overlay“: "},
        {"/components/0/env", "{\"A\": 1}", "Ungültige Daten bei „components[0].env.A“: "},
        {"/components/0/artifact", "{\"url\": \"u\", \"sha256\": \"s\"}",
         "Ungültige Daten bei „components[0].artifact.size“: "},
    };
    // Only the start of the message is compared: the path is fixed here, while the wording after
    // it is mostly left open.
    for (const Case& c : cases)
        EXPECT_THAT([&] { SignedIndex::decode(changed(minimalIndex, c.pointer, c.value)); },
                    ThrowsMessage<DecodingError>(StartsWith(c.message)))
            << c.pointer;
}

// Ids, versions and paths that are well-formed JSON strings but could lead out of a directory, or
// that do not fit the allowed characters, must already fail in decoding.
TEST(CatalogModelsTest, RefusesUnsafeIdsAndPaths) {
    struct Case {
        const char* pointer;
        const char* value;
        const char* message;
    };
    // Ids may not be empty, begin with a dot or contain a slash. The "@" is refused as well; a
    // reference puts it between id and version, so an id containing it would be ambiguous. Paths
    // must be relative and may not climb above their start: "a/../../b" goes down one level and up
    // two. In an overlay both ends are checked.
    const Case cases[] = {
        {"/games/0/id", "\"../g\"", "Ungültige Daten bei „games[0].id“: Ungültige Spiel-ID „../g“"},
        {"/games/0/id", "\"\"", "Ungültige Daten bei „games[0].id“: Ungültige Spiel-ID „“"},
        {"/games/0/id", "\".hidden\"", "Ungültige Daten bei „games[0].id“: Ungültige Spiel-ID „.hidden“"},
        {"/engines/0/id", "\"a/b\"", "Ungültige Daten bei „engines[0].id“: Ungültige Engine-ID „a/b“"},
        {"/engines/0/version", "\"..\"", "Ungültige Daten bei „engines[0].version“: Ungültige Engine-Version „..“"},
        {"/engines/0/version", "\"9 beta\"", "Ungültige Daten bei „engines[0].version“: Ungültige Engine-Version"},
        {"/components/0/id", "\"x@y\"", "Ungültige Daten bei „components[0].id“: Ungültige Komponenten-ID „x@y“"},
        {"/components/0/version", "\"1/../..\"",
         "Ungültige Daten bei „components[0].version“: Ungültige Komponenten-Version"},
        {"/components/0/subpath", "\"/etc\"", "Ungültige Daten bei „components[0].subpath“: Ungültiger Pfad „/etc“"},
        {"/components/0/subpath", "\"a/../../b\"", "Ungültige Daten bei „components[0].subpath“: Ungültiger Pfad"},
        {"/components/0/licenseFile", "\"../../etc/passwd\"",
         "Ungültige Daten bei „components[0].licenseFile“: Ungültiger Pfad"},
        {"/components/0/overlay", R"([{"from": "lib", "to": "../../bin"}])",
         "Ungültige Daten bei „components[0].overlay[0].to“: Ungültiger Pfad „../../bin“"},
        {"/components/0/overlay", R"([{"from": "/usr/lib", "to": "lib"}])",
         "Ungültige Daten bei „components[0].overlay[0].from“: Ungültiger Pfad „/usr/lib“"},
    };
    // Caught by hand because the kind of the error is checked as well as its message.
    for (const Case& c : cases) {
        try {
            SignedIndex::decode(changed(minimalIndex, c.pointer, c.value));
            // Reached only if decoding did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.pointer << " " << c.value << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
    // What stays allowed: dotted versions, dashes and underscores, nested relative paths.
    CatalogIndex index =
        SignedIndex::decode(changed(changed(changed(minimalIndex, "/engines/0/version", "\"10.0-rc_1\"").c_str(),
                                            "/components/0/subpath", "\"./a/b..c/\"")
                                        .c_str(),
                                    "/components/0/overlay", R"([{"from": ".", "to": "lib/wine"}])"));
    // The version with dash and underscore goes into the reference unchanged. The subpath decoded
    // too, though "b..c" has two dots: they are part of a name, not a step up.
    EXPECT_EQ(index.engines[0].ref(), "wine@10.0-rc_1");
}

// Decoding takes a foreign format and schema 7 as they are, so whoever decodes an index has to
// look at both values separately.
TEST(CatalogModelsTest, FormatAndSchemaAreNotCheckedByDecoding) {
    CatalogIndex index = SignedIndex::decode(
        changed(changed(minimalIndex, "/format", "\"other.catalog\"").c_str(), "/schemaVersion", "7"));
    EXPECT_EQ(index.format, "other.catalog");
    EXPECT_EQ(index.schemaVersion, 7);
}

// Fixes the written form character by character, including the space before each colon and the
// blank line in an empty list.
TEST(CatalogModelsTest, EncoderWritesSortedPrettyIndexWithoutNulls) {
    // Format and schema version are not set here and still appear in the output, so they come from
    // the record's defaults; the same goes for requiresRosetta, written as false. The size is 2 to
    // the power of 32, one more than 32 bits can hold.
    CatalogIndex index{.sequence = 5,
                       .issuedAt = date("2026-03-01T12:00:00Z"),
                       .expiresAt = date("2026-04-01T12:00:00Z"),
                       .engines = {EngineEntry{.id = "wine",
                                               .version = "10.0",
                                               .arch = "arm64",
                                               .artifact = {"https://cdn.example/w.aar", "aa", 4294967296},
                                               .license = "LGPL"}}};
    // The engine's unset optionals, such as sourceURL, are left out instead of written as null.
    // Keys are sorted, and the slashes in the address are not escaped. The indentation inside the
    // raw string is part of the expectation.
    EXPECT_EQ(SignedIndex::encode(index), R"({
  "components" : [

  ],
  "engines" : [
    {
      "arch" : "arm64",
      "artifact" : {
        "sha256" : "aa",
        "size" : 4294967296,
        "url" : "https://cdn.example/w.aar"
      },
      "id" : "wine",
      "license" : "LGPL",
      "requiresRosetta" : false,
      "version" : "10.0"
    }
  ],
  "expiresAt" : "2026-04-01T12:00:00Z",
  "format" : "kaltris.catalog",
  "games" : [

  ],
  "issuedAt" : "2026-03-01T12:00:00Z",
  "schemaVersion" : 1,
  "sequence" : 5
})");
}

// Decoding what was encoded must give the same index, and encoding that again the same text, for
// the full and the minimal sample.
TEST(CatalogModelsTest, EncodingRoundTrips) {
    for (const char* text : {fullIndex, minimalIndex}) {
        CatalogIndex index = SignedIndex::decode(text);
        std::string encoded = SignedIndex::encode(index);
        EXPECT_EQ(SignedIndex::decode(encoded), index);
        // Searching the plain text works because neither sample has "null" in one of its values.
        EXPECT_EQ(encoded.find("null"), std::string::npos);
        EXPECT_EQ(SignedIndex::encode(SignedIndex::decode(encoded)), encoded);
    }
    CatalogIndex full = SignedIndex::decode(fullIndex);
    EXPECT_EQ(full.games[0].package.size, 5000000000);
    // Looks at the written digits too, so that a large size is not turned into a form with an
    // exponent.
    EXPECT_NE(SignedIndex::encode(full).find("\"size\" : 5000000000"), std::string::npos);

    ComponentEntry component = SignedIndex::decode(minimalIndex).components[0];
    // An empty map is not the same as no map: it is written as "env":{}, while the absent
    // optionals do not appear at all.
    component.env = std::map<std::string, std::string>{};
    EXPECT_EQ(JSONCoding::encode(component, {.sortedKeys = true}),
              R"({"acquire":"userImport","env":{},"id":"d3dmetal","license":"EULA","overlay":[],"version":"2.1"})");
}

// Both directions use the exact spelling; text in another case gives no value instead of the
// nearest match.
TEST(CatalogModelsTest, EnumerationTexts) {
    EXPECT_EQ(GameEntry::parseStatus("broken"), GameEntry::Status::broken);
    EXPECT_EQ(GameEntry::parseStatus("Broken"), std::nullopt);
    EXPECT_EQ(rawValue(GameEntry::Status::verified), "verified");
    EXPECT_EQ(ComponentEntry::parseAcquire("userImport"), ComponentEntry::Acquire::userImport);
    EXPECT_EQ(ComponentEntry::parseAcquire("userimport"), std::nullopt);
    EXPECT_EQ(rawValue(ComponentEntry::Acquire::thirdParty), "thirdParty");
}

TEST(CatalogModelsTest, ReferencesAndLookup) {
    Artifact artifact{"u", "s", 1};
    // Two engines share one reference on purpose and differ only in arch, which shows which of
    // them a lookup returns: the first in the list.
    CatalogIndex index{.engines = {EngineEntry{.id = "wine", .version = "10.0", .arch = "first", .artifact = artifact},
                                   EngineEntry{.id = "wine", .version = "10.0", .arch = "second", .artifact = artifact},
                                   EngineEntry{.id = "wine", .version = "9", .arch = "third", .artifact = artifact}}};
    index.components = SignedIndex::decode(fullIndex).components;
    EXPECT_EQ(index.format, "kaltris.catalog");
    EXPECT_EQ(index.schemaVersion, 1);
    EXPECT_EQ(index.engines[0].ref(), "wine@10.0");
    ASSERT_NE(index.engine("wine@10.0"), nullptr);
    EXPECT_EQ(index.engine("wine@10.0")->arch, "first");
    EXPECT_EQ(index.engine("wine@9")->arch, "third");
    // References are compared as text. "wine@10" does not find 10.0, and another case, a missing
    // version or a trailing space find nothing either. A miss is a null pointer, not an error.
    for (const char* miss : {"wine@10", "Wine@10.0", "wine", "wine@10.0 ", ""})
        EXPECT_EQ(index.engine(miss), nullptr) << miss;
    ASSERT_NE(index.component("dxmt@0.6"), nullptr);
    EXPECT_EQ(index.component("dxmt@0.6")->ref(), "dxmt@0.6");
    // Nor does a longer version match: 0.60 is not 0.6.
    EXPECT_EQ(index.component("dxmt@0.60"), nullptr);
}

// Equal artifacts must hash alike. The second check expects the size to go into the hash, although
// different values may in principle collide.
TEST(CatalogModelsTest, ArtifactsHashAlike) {
    std::hash<Artifact> hash;
    EXPECT_EQ(hash(Artifact{"u", "s", 1}), hash(Artifact{"u", "s", 1}));
    EXPECT_NE(hash(Artifact{"u", "s", 1}), hash(Artifact{"u", "s", 2}));
}

// One copy of the entry is changed step by step, so each verdict builds on the changes before it.
TEST(CatalogModelsTest, GameEntryVerdict) {
    GameEntry game = SignedIndex::decode(fullIndex).games[0];
    EXPECT_EQ(Capabilities::check(game), Capabilities::Verdict(Capabilities::Ok{}));
    // Both reasons for an update are set before the next check. The expected verdict lists only
    // the added name, as the two from the sample are supported. It also relies on this build being
    // older than 0.2; from that version on, the minimum would no longer be reported.
    game.minAppVersion = *SemVer::parse("0.2");
    game.requiredCapabilities.push_back("store.epic");
    EXPECT_EQ(Capabilities::check(game),
              Capabilities::Verdict(Capabilities::NeedsAppUpdate{*SemVer::parse("0.2"), {"store.epic"}}));
    // Version and capability are still unmet, yet the verdict names only the schema, because that
    // is decided first.
    game.schemaVersion = 2;
    EXPECT_EQ(Capabilities::check(game), Capabilities::Verdict(Capabilities::UnsupportedSchema{2}));
}

}  // namespace
}  // namespace klt
