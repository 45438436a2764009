/*
 * Decodes recipe JSON into Recipe values and checks the fields, the refusals, the encoded form and
 * the lookups on the result. Two texts feed most tests: a minimal recipe, which helpers alter one
 * value at a time before decoding, and a full one that fills the optional parts. Edits happen on
 * the parsed JSON tree, so a case fails in the decoder and not in the parser. Further tests build
 * a Recipe directly to check how defaults and ids are picked, or load one from a temporary folder
 * to check file errors.
 */
#include "RecipeEngine/Recipe.h"

#include "KLTFoundation/JSONCoding.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Holds the required keys and nothing else; required lists are present but empty. Taking a key out
// must therefore make decoding fail, and adding one tests just that key.
constexpr std::string_view minimalRecipe = R"({
  "schemaVersion": 1, "id": "hollow-tree", "version": 3, "title": "Hollow Tree",
  "minAppVersion": "0.1.2", "requiredCapabilities": [],
  "store": {"kind": "steam", "appId": "123450", "installFolder": "Hollow Tree", "executable": "bin/Hollow.exe"},
  "engine": "wine-stable@9.0",
  "prefix": {"arch": "win64", "windowsVersion": "win10"},
  "graphicsProfiles": [], "displayPresets": [], "setup": [],
  "launch": {"via": "steam", "gameProcess": "Hollow.exe"},
  "controller": {"mode": "none"}
})";

// Sets the optional keys that the minimal recipe leaves out. It also carries keys the decoder
// doesn't know, "comment" in the store and "unknownTopLevel", so decoding it shows that they are
// ignored. Some values are chosen for their edge cases: an install size above 32 bits, a "default"
// that is true, false or absent, and 1.50 with a trailing zero.
constexpr std::string_view fullRecipe = R"({
  "schemaVersion": 1, "id": "ember-coast", "version": 12, "title": "Ember Coast",
  "subtitle": {"de": "Die Küste", "en": "The coast"},
  "minAppVersion": "0.1.8", "requiredCapabilities": ["store.battlenet", "action.json"],
  "assets": {"hero": "https://example.invalid/h.jpg", "logo": "https://example.invalid/l.png"},
  "store": {"kind": "battlenet", "appId": "ember_coast", "installFolder": "Ember Coast", "executable": "x64/Ember.exe",
            "requires": ["ubisoft-connect"], "installSize": 150000000000, "comment": "ignored"},
  "engine": "wine-devel@10.2",
  "prefix": {"arch": "win64", "windowsVersion": "win11", "windowsFonts": true},
  "vars": {"config": "${drive_c}/users/crossover/AppData/Ember"},
  "env": {"DXVK_ASYNC": "1"},
  "dllOverrides": {"dxgi": "n,b"},
  "graphicsProfiles": [
    {"id": "d3dmetal", "title": {"de": "D3DMetal", "en": "D3DMetal"}, "components": ["d3dmetal@2.1"]},
    {"id": "dxmt", "title": {"en": "DXMT"}, "default": true, "status": "experimental",
     "components": ["dxmt@0.5", "moltenvk@1.2"], "env": {"DXMT_LOG": "none"}, "dllOverrides": {"d3d11": "n"},
     "dllPaths": ["${component_dxmt}/lib"], "gameArgs": ["-dx11"],
     "patches": [{"op": "ini.set", "file": "${config}/video.ini", "section": "Video", "key": "API", "value": "DX11"}]}
  ],
  "displayPresets": [
    {"id": "retina", "title": {"en": "Retina"}, "retina": true, "resolution": "native", "logPixels": 192},
    {"id": "standard", "title": {"en": "Standard"}, "default": false, "retina": false, "resolution": "points",
     "patches": [{"op": "json.set", "file": "${config}/s.json", "pointer": "/scale", "value": 1.50}]}
  ],
  "setup": [
    {"op": "download", "id": "bnet-setup", "url": "https://example.invalid/setup.exe", "sha256": "ab"},
    {"op": "run", "exe": "${downloads}/setup.exe", "args": ["--lang=deDE"]},
    {"op": "store.installGame"}
  ],
  "preLaunch": [{"op": "copy", "from": "${config}/a", "to": "${config}/b"}],
  "launch": {"via": "battlenet", "storeArgs": ["--silent"], "gameArgs": ["-windowed"], "gameProcess": "Ember.exe",
             "focusProcesses": ["Ember.exe"], "shutdownGraceSeconds": 20, "relaunchGraceSeconds": 60,
             "appCompatHighDPI": false, "dismissDialogs": ["Warnung"]},
  "controller": {"mode": "passthrough", "profile": "xbox"},
  "measurement": {"process": "Ember.exe", "logGlob": "${config}/logs/*.log",
                  "patterns": [{"name": "hitches", "regex": "Hitch \\d+ms", "warnPerMinute": 10},
                               {"name": "errors", "regex": "ERROR"}]},
  "unknownTopLevel": {"anything": [1, 2]}
})";

JSONValue parsed(std::string_view text) {
    return JSONValue::parse(text);
}

Recipe decoded(const JSONValue& json) {
    return JSONDecoding::as<Recipe>(json);
}

// The minimal recipe with one value replaced (or removed, when nothing is given).
JSONValue minimalWith(std::string_view pointer, std::optional<JSONValue> value) {
    // Parses afresh on each call, so an edit for one case can't leak into the next.
    JSONValue json = parsed(minimalRecipe);
    // A JSON null is a value and is written into the recipe; only nullopt takes the removal path.
    // The two cases must stay apart because the decoder reports a null and a missing key as
    // different errors.
    if (value) {
        // The target may be absent from the minimal recipe, as with /store/installSize, so set has
        // to add the member as well as replace one.
        json.set(*value, pointer, true);
        return json;
    }
    // Splits the pointer into the member to remove and the path of its container: /prefix/arch
    // gives leaf "arch" and parent "/prefix", while /setup leaves an empty parent, which in JSON
    // Pointer means the whole document. The pointer needs at least one token, since back() on an
    // empty vector is undefined.
    std::vector<std::string> tokens = JSONValue::pointerTokens(pointer);
    std::string leaf = tokens.back();
    tokens.pop_back();
    std::string parent;
    for (const std::string& token : tokens)
        parent += "/" + token;
    // Casting away const is allowed here because json is a non-const local. The parent must exist
    // and be an object: neither this pointer nor the one from objectValue is checked before use.
    JSONValue* container = const_cast<JSONValue*>(json.valueAt(parent));
    // Erases by name, so a key that isn't there leaves the recipe unchanged without an error. A
    // misspelled pointer would then show up as a recipe that still decodes.
    std::erase_if(*container->objectValue(), [&](const JSONValue::Member& m) { return m.first == leaf; });
    return json;
}

// Returns the keys in their stored order, so comparing with a list checks the order of the members
// as well as their presence. The value must be an object, because the pointer is used unchecked.
std::vector<std::string> keysOf(const JSONValue& json) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : *json.objectValue())
        keys.push_back(key);
    return keys;
}

// Compares whole records where it can. Fields not named in an expected value keep their defaults,
// so the equality also proves that nothing else was filled in.
TEST(RecipeTest, DecodesAFullRecipe) {
    const Recipe recipe = decoded(parsed(fullRecipe));
    EXPECT_EQ(recipe.id, "ember-coast");
    EXPECT_EQ(recipe.version, 12);
    EXPECT_EQ(recipe.subtitle, (Recipe::LocalizedText{{"de", "Die Küste"}, {"en", "The coast"}}));
    EXPECT_EQ(recipe.minAppVersion, *SemVer::parse("0.1.8"));
    EXPECT_EQ(recipe.requiredCapabilities, (std::vector<std::string>{"store.battlenet", "action.json"}));
    EXPECT_EQ(recipe.assets,
              (Recipe::Assets{.hero = "https://example.invalid/h.jpg", .logo = "https://example.invalid/l.png"}));
    // The JSON key "requires" lands in the field requirements, since requires is a C++20 keyword
    // and can't name a member. The "comment" beside it leaves no trace in the record.
    EXPECT_EQ(recipe.store, (Recipe::Store{.kind = "battlenet",
                                           .appId = "ember_coast",
                                           .installFolder = "Ember Coast",
                                           .executable = "x64/Ember.exe",
                                           .requirements = {{"ubisoft-connect"}},
                                           .installSize = 150000000000}));
    EXPECT_EQ(recipe.prefix, (Recipe::PrefixSpec{.arch = "win64", .windowsVersion = "win11", .windowsFonts = true}));
    EXPECT_EQ(recipe.vars, (Recipe::TextMap{{"config", "${drive_c}/users/crossover/AppData/Ember"}}));
    // Stops the test when the count is wrong, because the lines below index both profiles.
    ASSERT_EQ(recipe.graphicsProfiles.size(), 2u);
    // This profile has no "default" key, and the expected value leaves isDefault unset: an absent
    // flag is kept apart from false.
    EXPECT_EQ(recipe.graphicsProfiles[0], (Recipe::GraphicsProfile{.id = "d3dmetal",
                                                                   .title = {{"de", "D3DMetal"}, {"en", "D3DMetal"}},
                                                                   .components = {"d3dmetal@2.1"}}));
    const Recipe::GraphicsProfile& dxmt = recipe.graphicsProfiles[1];
    EXPECT_EQ(dxmt.isDefault, true);
    EXPECT_EQ(dxmt.status, "experimental");
    EXPECT_EQ(dxmt.dllPaths, (std::vector<std::string>{"${component_dxmt}/lib"}));
    ASSERT_TRUE(dxmt.patches);
    EXPECT_EQ(dxmt.patches->at(0),
              Action(Action::INISet{.file = "${config}/video.ini", .section = "Video", .key = "API", .value = "DX11"}));
    EXPECT_EQ(recipe.displayPresets[0].logPixels, 192);
    EXPECT_EQ(recipe.displayPresets[1].isDefault, false);
    // The recipe says 1.50 and the expected number is 1.5, so a trailing zero must not make two
    // numbers unequal. std::get throws if the patch decoded as another kind of action.
    EXPECT_EQ(std::get<Action::JSONSet>(recipe.displayPresets[1].patches->at(0).kind).value, JSONValue::number("1.5"));
    ASSERT_EQ(recipe.setup.size(), 3u);
    EXPECT_EQ(recipe.setup[2], Action(Action::StoreInstallGame{}));
    EXPECT_EQ(recipe.preLaunch->size(), 1u);
    EXPECT_EQ(recipe.launch, (Recipe::Launch{.via = "battlenet",
                                             .storeArgs = {{"--silent"}},
                                             .gameArgs = {{"-windowed"}},
                                             .gameProcess = "Ember.exe",
                                             .focusProcesses = {{"Ember.exe"}},
                                             .shutdownGraceSeconds = 20,
                                             .relaunchGraceSeconds = 60,
                                             .appCompatHighDPI = false,
                                             .dismissDialogs = {{"Warnung"}}}));
    EXPECT_EQ(recipe.controller, (Recipe::Controller{.mode = "passthrough", .profile = "xbox"}));
    ASSERT_TRUE(recipe.measurement);
    // The recipe text is a raw string in which JSON escapes the backslash, and this is an ordinary
    // C++ literal; both come out as Hitch \d+ms. The second pattern has no warnPerMinute, so its
    // field must stay empty.
    EXPECT_EQ(recipe.measurement->patterns, (std::vector<Recipe::Measurement::Pattern>{
                                                {.name = "hitches", .regex = "Hitch \\d+ms", .warnPerMinute = 10},
                                                {.name = "errors", .regex = "ERROR"}}));

    // Encoding writes the same form: decoding it again gives the same recipe.
    EXPECT_EQ(decoded(encode(recipe)), recipe);
}

TEST(RecipeTest, AMinimalRecipeHasEveryOptionalAbsentAndEncodesWithoutThem) {
    const Recipe recipe = decoded(parsed(minimalRecipe));
    // These conditions ask whether an optional holds something, not what it holds. For flags such
    // as windowsFonts below, a stored false would count as present and fail the test, so a decoder
    // that fills in false is caught.
    EXPECT_FALSE(recipe.subtitle || recipe.assets || recipe.vars || recipe.env || recipe.dllOverrides ||
                 recipe.preLaunch || recipe.measurement);
    EXPECT_FALSE(recipe.store.requirements || recipe.store.installSize || recipe.prefix.windowsFonts);
    EXPECT_FALSE(recipe.launch.storeArgs || recipe.launch.gameArgs || recipe.launch.focusProcesses ||
                 recipe.launch.shutdownGraceSeconds || recipe.launch.relaunchGraceSeconds ||
                 recipe.launch.appCompatHighDPI || recipe.launch.dismissDialogs || recipe.controller.profile);
    // Both lists are empty here, so there is no first entry to fall back on and the result is
    // empty.
    EXPECT_FALSE(recipe.defaultGraphicsProfile());
    EXPECT_FALSE(recipe.defaultDisplayPreset());

    const JSONValue json = encode(recipe);
    // Absent optionals must leave no key behind, not even a null one. The list also fixes the
    // order in which members are written, which is not alphabetical, unlike the text hashed for
    // journal keys.
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"schemaVersion", "id", "version", "title", "minAppVersion",
                                        "requiredCapabilities", "store", "engine", "prefix", "graphicsProfiles",
                                        "displayPresets", "setup", "launch", "controller"}));
    EXPECT_EQ(keysOf(*json.member("store")),
              (std::vector<std::string>{"kind", "appId", "installFolder", "executable"}));
    EXPECT_EQ(keysOf(*json.member("launch")), (std::vector<std::string>{"via", "gameProcess"}));
    EXPECT_EQ(*json.member("minAppVersion"), JSONValue::string("0.1.2"));
}

TEST(RecipeTest, ProfilesAndPresetsEncodeTheirFlagUnderDefault) {
    const Recipe recipe = decoded(parsed(fullRecipe));
    // No "default" appears here because the flag was never set; the preset further down has it set
    // to false, and that false is written out.
    EXPECT_EQ(JSONCoding::write(encode(recipe.graphicsProfiles[0])),
              R"({"id":"d3dmetal","title":{"de":"D3DMetal","en":"D3DMetal"},"components":["d3dmetal@2.1"]})");
    // The order comes from the encoder and not from the input: the recipe text lists gameArgs
    // before patches, yet it is written after them.
    EXPECT_EQ(keysOf(encode(recipe.graphicsProfiles[1])),
              (std::vector<std::string>{"id", "title", "default", "status", "components", "env", "dllOverrides",
                                        "dllPaths", "patches", "gameArgs"}));
    // The patch comes back with ifExists and create spelled out as false although the recipe gave
    // neither. The number is written as 1.5 and slashes are escaped. Reading this text again gives
    // equal values, but it is not a copy of the source text.
    EXPECT_EQ(JSONCoding::write(encode(recipe.displayPresets[1])),
              R"({"id":"standard","title":{"en":"Standard"},"default":false,"retina":false,"resolution":"points",)"
              R"("patches":[{"op":"json.set","file":"${config}\/s.json","pointer":"\/scale","value":1.5,)"
              R"("ifExists":false,"create":false}]})");
}

// The minimal recipe measuring one log pattern of the name.
JSONValue patternNamed(const std::string& name) {
    // The name is set on the parsed tree rather than pasted into the text, so quotes and line
    // breaks need no JSON escaping and reach the decoder exactly as the case gives them.
    JSONValue measurement = parsed(R"({"process":"g.exe","patterns":[{"name":"","regex":"a"}]})");
    measurement.set(JSONValue::string(name), "/patterns/0/name", true);
    return minimalWith("/measurement", measurement);
}

TEST(RecipeTest, DecodesOrRefusesVariantsOfTheMinimalRecipe) {
    using Check = std::function<bool(const Recipe&)>;
    struct Case {
        const char* name;
        JSONValue json;
        Check check;  // for a recipe that decodes
    };
    // A default-constructed JSONValue is JSON null, so passing it to minimalWith writes a null and
    // doesn't remove the key.
    const JSONValue null;
    // A null optional counts as absent, at the top level and inside a record. A whole number may
    // be written with a fraction, so 1.0 is schema version 1, while 1.5 is among the failures
    // below. Store kinds aren't limited to a fixed list or to lower case: "Steam" decodes as it
    // stands.
    const Case decodes[] = {
        {"optional keys given as null", minimalWith("/subtitle", null), [](auto& r) { return !r.subtitle; }},
        {"null assets", minimalWith("/assets", null), [](auto& r) { return !r.assets; }},
        {"null preLaunch", minimalWith("/preLaunch", null), [](auto& r) { return !r.preLaunch; }},
        {"null measurement", minimalWith("/measurement", null), [](auto& r) { return !r.measurement; }},
        {"null optional inside a record", minimalWith("/launch/shutdownGraceSeconds", null),
         [](auto& r) { return !r.launch.shutdownGraceSeconds; }},
        {"installSize beyond 32 bits", minimalWith("/store/installSize", JSONValue::number("150000000000")),
         [](auto& r) { return r.store.installSize == 150000000000; }},
        {"schema as whole number with fraction", minimalWith("/schemaVersion", JSONValue::number("1.0")),
         [](auto& r) { return r.schemaVersion == 1; }},
        {"unknown keys at every level", minimalWith("/prefix/x", JSONValue::object({{"y", JSONValue()}})),
         [](auto& r) { return r.prefix.arch == "win64"; }},
        {"store kinds are plain texts", minimalWith("/store/kind", JSONValue::string("Steam")),
         [](auto& r) { return r.store.kind == "Steam"; }},
        {"pattern names with spaces and umlauts", patternNamed("Shader übersetzt"),
         [](auto& r) { return r.measurement->patterns->at(0).name == "Shader übersetzt"; }},
    };
    for (const Case& test : decodes) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(test.check(decoded(test.json)));
    }

    struct FailureCase {
        const char* name;
        JSONValue json;
        DecodingError::Kind kind;
    };
    // The expected kind tells the causes apart: keyNotFound for a missing key, valueNotFound for a
    // required key that is null, typeMismatch for the wrong JSON type, and dataCorrupted for the
    // right type with unusable content. Schema 1.5 is a number and so falls under the last, while
    // "1" as text is a mismatch. In the profile case the first entry is valid, so the error has to
    // come from the second.
    const FailureCase failures[] = {
        {"required key null", minimalWith("/id", null), DecodingError::Kind::valueNotFound},
        {"required nested key null", minimalWith("/store/appId", null), DecodingError::Kind::valueNotFound},
        {"no requiredCapabilities", minimalWith("/requiredCapabilities", std::nullopt),
         DecodingError::Kind::keyNotFound},
        {"no setup", minimalWith("/setup", std::nullopt), DecodingError::Kind::keyNotFound},
        {"no prefix arch", minimalWith("/prefix/arch", std::nullopt), DecodingError::Kind::keyNotFound},
        {"schema 1.5", minimalWith("/schemaVersion", JSONValue::number("1.5")), DecodingError::Kind::dataCorrupted},
        {"schema as text", minimalWith("/schemaVersion", JSONValue::string("1")), DecodingError::Kind::typeMismatch},
        {"no version text", minimalWith("/minAppVersion", JSONValue::string("neu")),
         DecodingError::Kind::dataCorrupted},
        {"profile title as plain text",
         minimalWith(
             "/graphicsProfiles",
             parsed(R"([{"id":"a","title":{"en":"A"},"components":[]},{"id":"b","title":"B","components":[]}])")),
         DecodingError::Kind::typeMismatch},
        {"retina as text",
         minimalWith("/displayPresets", parsed(R"([{"id":"a","title":{},"retina":"yes","resolution":"native"}])")),
         DecodingError::Kind::typeMismatch},
        {"env value not text", minimalWith("/env", parsed(R"({"A":1})")), DecodingError::Kind::typeMismatch},
        // Ids and paths that pick files must be safe.
        {"id with a slash", minimalWith("/id", JSONValue::string("../other")), DecodingError::Kind::dataCorrupted},
        {"id starting with a dot", minimalWith("/id", JSONValue::string(".hidden")),
         DecodingError::Kind::dataCorrupted},
        {"store kind with a slash", minimalWith("/store/kind", JSONValue::string("steam/../x")),
         DecodingError::Kind::dataCorrupted},
        {"app id with a slash", minimalWith("/store/appId", JSONValue::string("1/../../x")),
         DecodingError::Kind::dataCorrupted},
        {"install folder climbing out", minimalWith("/store/installFolder", JSONValue::string("../../Steam")),
         DecodingError::Kind::dataCorrupted},
        {"absolute executable", minimalWith("/store/executable", JSONValue::string("/bin/sh")),
         DecodingError::Kind::dataCorrupted},
        // Pattern names head columns of a CSV file without quoting.
        {"pattern name with a comma", patternNamed("shader,stutter"), DecodingError::Kind::dataCorrupted},
        {"pattern name with a quote", patternNamed("\"shader"), DecodingError::Kind::dataCorrupted},
        {"pattern name with a line break", patternNamed("shader\nzeit"), DecodingError::Kind::dataCorrupted},
        {"pattern name with a carriage return", patternNamed("shader\r"), DecodingError::Kind::dataCorrupted},
    };
    for (const FailureCase& test : failures) {
        SCOPED_TRACE(test.name);
        // Catches by hand because the kind has to be compared, not just the exception type. An
        // exception of another type leaves the loop and fails the test.
        try {
            decoded(test.json);
            // Records the failure and lets the loop go on, so one recipe that wrongly decodes
            // doesn't hide the remaining cases.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), test.kind) << error.what();
        }
    }
}

TEST(RecipeTest, UnsafeIdsAreRefusedWithTheirPlace) {
    try {
        decoded(minimalWith("/store/appId", JSONValue::string("1/2")));
        FAIL();
    } catch (const DecodingError& error) {
        // The error's path joins the keys with dots, unlike the /store/appId pointer used to make
        // the change. The message must quote the refused value; it is searched for as a part, so
        // other text around it is allowed.
        EXPECT_EQ(error.path(), "store.appId");
        EXPECT_NE(std::string(error.what()).find("Ungültige App-ID „1/2“"), std::string::npos) << error.what();
    }
}

// Unknown keys are ignored, but an unknown op is not: skipping an action would leave a recipe half
// applied. The op is tried in setup, preLaunch and the patches of presets and profiles, for
// presets in the second entry. The exception has its own type, apart from DecodingError, and its
// message is compared in full.
TEST(RecipeTest, AnUnknownOpAnywhereRefusesTheWholeRecipe) {
    const JSONValue unknown = parsed(R"([{"op":"wine.tune"}])");
    const JSONValue presets = parsed(R"([{"id":"a","title":{},"retina":false,"resolution":"native"},
        {"id":"b","title":{},"retina":false,"resolution":"native","patches":[{"op":"wine.tune"}]}])");
    const JSONValue profiles = parsed(R"([{"id":"a","title":{},"components":[],"patches":[{"op":"wine.tune"}]}])");
    for (const JSONValue& json :
         {minimalWith("/setup", unknown), minimalWith("/preLaunch", unknown), minimalWith("/displayPresets", presets),
          minimalWith("/graphicsProfiles", profiles)}) {
        EXPECT_THAT([&] { decoded(json); },
                    ThrowsMessage<UnknownActionError>("Unbekannte Rezept-Aktion 'wine.tune' – App-Update nötig"));
    }
}

TEST(RecipeTest, DuplicateKeysTakeTheLastValue) {
    // Works on the text because an edit of the parsed tree would replace the member and not repeat
    // it. The search string includes the key, so the install folder, which has the same value, is
    // left alone. The repeated key is tried in a record and in a text map.
    std::string text(minimalRecipe);
    const std::string title = R"("title": "Hollow Tree")";
    text.replace(text.find(title), title.size(), R"("title": "First", "title": "Second")");
    text.insert(text.find(R"("engine")"), R"("env": {"A": "1", "A": "2"}, )");
    const Recipe recipe = JSONCoding::decode<Recipe>(text);
    EXPECT_EQ(recipe.title, "Second");
    EXPECT_EQ(recipe.env, (Recipe::TextMap{{"A", "2"}}));
}

TEST(RecipeTest, DefaultPickTakesTheFirstMarkedElseTheFirst) {
    struct Case {
        std::vector<std::optional<bool>> flags;
        std::optional<size_t> expected;
    };
    // Flags {unset, true, true} pick index 1, the first one marked. With {false, unset, false}
    // nothing is marked and index 0 is taken, even though it says false. An empty list gives no
    // pick.
    const Case cases[] = {
        {{std::nullopt, true, true}, 1},
        {{false, std::nullopt, false}, 0},
        {{std::nullopt, std::nullopt}, 0},
        {{false, false, true}, 2},
        {{}, std::nullopt},
    };
    for (const auto& [flags, expected] : cases) {
        Recipe recipe;
        for (size_t i = 0; i < flags.size(); ++i) {
            // Ids carry the index, so p1 or d1 shows which entry was picked. Profiles and presets
            // get the same flags because both lookups must follow one rule.
            recipe.graphicsProfiles.push_back({.id = "p" + std::to_string(i), .isDefault = flags[i]});
            recipe.displayPresets.push_back({.id = "d" + std::to_string(i), .isDefault = flags[i]});
        }
        SCOPED_TRACE(flags.size());
        std::optional<Recipe::GraphicsProfile> profile = recipe.defaultGraphicsProfile();
        std::optional<Recipe::DisplayPreset> preset = recipe.defaultDisplayPreset();
        // Must come before the ids are read: a missing pick ends the test here instead of
        // dereferencing an empty optional.
        ASSERT_EQ(profile.has_value(), expected.has_value());
        ASSERT_EQ(preset.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(profile->id, "p" + std::to_string(*expected));
            EXPECT_EQ(preset->id, "d" + std::to_string(*expected));
        }
    }
}

// The C++ field is called isDefault, but its JSON key is "default". A recipe that writes
// "isDefault" has an unknown key, which is ignored, so "b" stays unmarked and the first profile
// "a" is taken.
TEST(RecipeTest, TheKeyIsDefaultIsNotTheDefaultFlag) {
    const Recipe recipe = decoded(minimalWith(
        "/graphicsProfiles",
        parsed(R"([{"id":"a","title":{},"components":[]},{"id":"b","title":{},"isDefault":true,"components":[]}])")));
    EXPECT_EQ(recipe.graphicsProfiles[1].isDefault, std::nullopt);
    EXPECT_EQ(recipe.defaultGraphicsProfile()->id, "a");
}

TEST(RecipeTest, LookupByIdTakesTheFirstMatch) {
    Recipe recipe;
    // Two profiles share the id "a" and differ in status, which shows that the earlier one wins.
    // Ids are not checked for duplicates when a Recipe is built by hand like this.
    recipe.graphicsProfiles = {{.id = "a", .status = "first"}, {.id = "a", .status = "second"}, {.id = "b"}};
    recipe.displayPresets = {{.id = "x"}};
    EXPECT_EQ(recipe.graphicsProfile("a")->status, "first");
    EXPECT_EQ(recipe.graphicsProfile("c"), nullptr);
    EXPECT_EQ(recipe.displayPreset("x")->id, "x");
    // Ids are compared with case, so "X" doesn't find "x"; a failed lookup gives a null pointer
    // that callers must test.
    EXPECT_EQ(recipe.displayPreset("X"), nullptr);
}

TEST(RecipeTest, LoadReadsTheFileAndPassesFailuresOn) {
    test::TempFolder folder;
    const Recipe recipe = Recipe::load(test::writeFile(folder / "recipe.json", fullRecipe));
    EXPECT_EQ(recipe.id, "ember-coast");

    // The folder part of the path changes with each run, so only the end of the message is
    // compared.
    EXPECT_THAT([&] { Recipe::load(folder / "missing.json"); },
                ThrowsMessage<Error>(HasSubstr("missing.json kann nicht gelesen werden")));
    // Text that is cut off in the middle of an object raises the same exception type as a recipe
    // with wrong content, so callers can handle both in one place.
    EXPECT_THROW(Recipe::load(test::writeFile(folder / "broken.json", "{\"id\": ")), DecodingError);
    // A folder is no recipe to decode: reading it fails.
    EXPECT_THAT([&] { Recipe::load(folder.path()); },
                ThrowsMessage<SystemError>(folder.path().string() + " kann nicht gelesen werden: Ist ein Verzeichnis"));
}

}  // namespace
}  // namespace klt
