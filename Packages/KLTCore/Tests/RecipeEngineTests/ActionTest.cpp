/*
 * Checks how recipe actions travel between JSON text and the typed Action value, in both
 * directions. Text goes through parse into an Action whose kind is a variant, and back through
 * encode and JSONCoding::write, so a test can compare the typed value, the error or the exact
 * output. Much of the work sits in tables that pair an input with its expected result, and a
 * changed default or field usually shows up in several of them. The tests share no state and can
 * run in any order.
 */
#include "RecipeEngine/Action.h"

#include "KLTFoundation/JSONCoding.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

// Errors pass straight through to the caller, so the refusal tests below can catch DecodingError
// and UnknownActionError from here.
Action parse(std::string_view json) {
    return JSONCoding::decode<Action>(json);
}

// Sorted keys give the same text whatever the member order was, so two actions can be compared as
// strings.
std::string encoded(const Action& action) {
    return JSONCoding::write(encode(action), {.sortedKeys = true, .withoutEscapingSlashes = true});
}

struct DecodeCase {
    const char* json;
    Action expected;
};

TEST(ActionTest, DecodesShortFormsWithTheDefaultsOfTheirKind) {
    // Whole values are compared, so a field left out of the expected struct is checked against
    // that struct's own default. An explicit null for timeoutSeconds counts as a missing key, and
    // an absent timeout of run stays empty instead of getting a number. For json.set a null value
    // is different: it is a real value, JSONValue(), and must not be taken for a missing one.
    const DecodeCase cases[] = {
        {R"({"op":"waitForFile","path":"p"})", Action::WaitForFile{.path = "p", .timeoutSeconds = 120}},
        {R"({"op":"waitForFile","path":"p","timeoutSeconds":null})", Action::WaitForFile{.path = "p"}},
        {R"({"op":"waitForProcessExit","name":"n"})", Action::WaitForProcessExit{.name = "n", .timeoutSeconds = 600}},
        {R"({"op":"run","exe":"setup.exe"})", Action::Run{.exe = "setup.exe", .args = {}, .timeoutSeconds = {}}},
        {R"({"op":"run","exe":"e","args":["/S"],"timeoutSeconds":30})",
         Action::Run{.exe = "e", .args = {"/S"}, .timeoutSeconds = 30}},
        {R"({"op":"download","id":"steam-setup","url":"u"})",
         Action::Download{.id = "steam-setup", .url = "u", .sha256 = {}}},
        {R"({"op":"json.set","file":"f","pointer":"/a","value":1})",
         Action::JSONSet{
             .file = "f", .pointer = "/a", .value = JSONValue::integer(1), .ifExists = false, .create = false}},
        {R"({"op":"json.set","file":"f","pointer":"","value":null,"as":"int","ifExists":true,"create":true})",
         Action::JSONSet{.file = "f", .value = JSONValue(), .asType = "int", .ifExists = true, .create = true}},
        {R"({"op":"json.merge","file":"f","value":{}})",
         Action::JSONMerge{.file = "f", .value = JSONValue::object(), .ifExists = false}},
        {R"({"op":"yaml.set","file":"f","path":"a.b","value":"1"})",
         Action::YAMLSet{.file = "f", .path = "a.b", .value = "1", .create = true}},
        {R"({"op":"ini.set","file":"f","section":"S","key":"K","value":"V"})",
         Action::INISet{.file = "f", .section = "S", .key = "K", .value = "V", .create = true}},
        {R"({"op":"text.replace","file":"f","regex":"a","replacement":"b"})",
         Action::TextReplace{.file = "f", .regex = "a", .replacement = "b", .ifExists = true}},
        {R"({"op":"copy","from":"a","to":"b"})", Action::Copy{.from = "a", .to = "b", .overwrite = true}},
        {R"({"op":"symlink","target":"t","link":"l"})", Action::Symlink{.target = "t", .link = "l"}},
        {R"({"op":"importExisting","candidates":["~/x","y*"],"to":"t"})",
         Action::ImportExisting{.candidates = {"~/x", "y*"}, .to = "t", .optional = true}},
        {R"({"op":"store.installGame"})", Action::StoreInstallGame{}},
        {R"({"op":"registry","entries":[{"key":"HKCU\\S","type":"sz","name":null}]})",
         Action::Registry{.entries = {{.key = "HKCU\\S", .name = {}, .type = "sz", .value = {}}}}},
        // Unknown members are ignored; of duplicate keys the last one counts.
        {R"({"op":"copy","comment":"x","from":"a","from":"b","to":"c","overwrite":false})",
         Action::Copy{.from = "b", .to = "c", .overwrite = false}},
    };
    for (const auto& [json, expected] : cases) {
        // Adds the JSON of the row to a failure message; the assertion below has the same source
        // line for each row.
        SCOPED_TRACE(json);
        EXPECT_EQ(parse(json), expected);
    }
}

TEST(ActionTest, RefusesMalformedActions) {
    struct FailureCase {
        const char* json;
        DecodingError::Kind kind;
    };
    // The kinds separate four situations: a required key is missing (keyNotFound), it is there but
    // null (valueNotFound), it has the wrong JSON type (typeMismatch), or the type fits but the
    // content is unusable (dataCorrupted). So 1.5 is a number yet no whole count of seconds, and
    // "no" is not converted to a boolean.
    const FailureCase cases[] = {
        {R"({"path":"p"})", DecodingError::Kind::keyNotFound},
        {R"({"op":1})", DecodingError::Kind::typeMismatch},
        {R"({"op":"ini.set","file":"f","section":"S","key":"K","value":1})", DecodingError::Kind::typeMismatch},
        {R"({"op":"yaml.set","file":"f","path":"a","value":true})", DecodingError::Kind::typeMismatch},
        {R"({"op":"json.set","file":"f","pointer":"/a"})", DecodingError::Kind::keyNotFound},
        {R"({"op":"waitForFile","path":null})", DecodingError::Kind::valueNotFound},
        {R"({"op":"waitForFile","path":"p","timeoutSeconds":1.5})", DecodingError::Kind::dataCorrupted},
        {R"({"op":"copy","from":"a","to":"b","overwrite":"no"})", DecodingError::Kind::typeMismatch},
        {R"({"op":"registry","entries":[{"key":"k"}]})", DecodingError::Kind::keyNotFound},
        // The id names the downloaded file.
        {R"({"op":"download","id":"../evil","url":"u"})", DecodingError::Kind::dataCorrupted},
        {R"({"op":"download","id":"a/b","url":"u"})", DecodingError::Kind::dataCorrupted},
        {R"({"op":"download","id":".hidden","url":"u"})", DecodingError::Kind::dataCorrupted},
    };
    for (const auto& [json, kind] : cases) {
        SCOPED_TRACE(json);
        // The exception is caught by hand because its kind has to be compared, not just its type.
        try {
            parse(json);
            // Reached only when parse returned normally; the failure is recorded and the loop goes
            // on with the next row.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
        }
    }
}

TEST(ActionTest, UnknownOpAsksForAnAppUpdate) {
    // Names must match exactly: a capital letter or a trailing blank already makes an op unknown.
    // The valid from and to members leave the name as the reason for the refusal.
    for (const char* op : {"Copy", "copy ", "json.Set", "wine.run"}) {
        try {
            parse(std::string(R"({"op":")") + op + R"(","from":"a","to":"b"})");
            ADD_FAILURE() << op;
        } catch (const UnknownActionError& error) {
            EXPECT_EQ(error.op(), op);
            EXPECT_EQ(std::string(error.what()),
                      std::string("Unbekannte Rezept-Aktion '") + op + "' – App-Update nötig");
        }
    }
}

TEST(ActionTest, OpNamesAndCapabilities) {
    struct NameCase {
        Action action;
        const char* op;
        const char* capability;
    };
    // Default-constructed structs are enough here, since both names follow from the kind and not
    // from the fields. Ops that share a prefix share a capability: json.set and json.merge both
    // need action.json.
    const NameCase cases[] = {
        {Action::Download{}, "download", "action.download"},
        {Action::Run{}, "run", "action.run"},
        {Action::WaitForFile{}, "waitForFile", "action.waitForFile"},
        {Action::WaitForProcessExit{}, "waitForProcessExit", "action.waitForProcessExit"},
        {Action::Registry{}, "registry", "action.registry"},
        {Action::JSONSet{}, "json.set", "action.json"},
        {Action::JSONMerge{}, "json.merge", "action.json"},
        {Action::YAMLSet{}, "yaml.set", "action.yaml"},
        {Action::INISet{}, "ini.set", "action.ini"},
        {Action::TextReplace{}, "text.replace", "action.text"},
        {Action::Copy{}, "copy", "action.copy"},
        {Action::Symlink{}, "symlink", "action.symlink"},
        {Action::ImportExisting{}, "importExisting", "action.importExisting"},
        {Action::StoreInstallGame{}, "store.installGame", "action.store"},
    };
    // A kind added to the variant without a row here ends the test at this point, before the loop
    // can pass on an incomplete table.
    ASSERT_EQ(std::size(cases), std::variant_size_v<Action::Kind>);
    for (const auto& [action, op, capability] : cases) {
        EXPECT_EQ(action.opName(), op);
        EXPECT_EQ(action.capability(), capability);
        // Every op decodes back to its own kind.
        EXPECT_EQ(parse(std::string(R"({"op":")") + op + R"(","id":"i","url":"u","exe":"e","path":"p","name":"n",
            "entries":[],"file":"f","pointer":"","value":"v","section":"s","key":"k","regex":"r",
            "replacement":"x","from":"a","to":"b","target":"t","link":"l","candidates":[]})")
                      .kind.index(),
                  action.kind.index());
    }
}

TEST(ActionTest, EncodesEveryFieldWithDefaultsAndLeavesOutOnlyAbsentOptionals) {
    struct EncodeCase {
        const char* json;
        const char* encoded;
    };
    // Defaults are written out, so the timeout of 120 appears although the input lacks it.
    // Optionals without a value are dropped, whether the key was missing or null: the registry
    // entry loses both name and value.
    const EncodeCase cases[] = {
        {R"({"op":"waitForFile","path":"/x"})", R"({"op":"waitForFile","path":"\/x","timeoutSeconds":120})"},
        {R"({"op":"run","exe":"e"})", R"({"args":[],"exe":"e","op":"run"})"},
        {R"({"op":"download","id":"d","url":"u"})", R"({"id":"d","op":"download","url":"u"})"},
        {R"({"op":"json.set","file":"f","pointer":"/a","value":"1"})",
         R"({"create":false,"file":"f","ifExists":false,"op":"json.set","pointer":"\/a","value":"1"})"},
        {R"({"op":"store.installGame","extra":1})", R"({"op":"store.installGame"})"},
        {R"({"op":"registry","entries":[{"key":"K","type":"dword","name":null,"value":null}]})",
         R"({"entries":[{"key":"K","type":"dword"}],"op":"registry"})"},
        {R"({"op":"registry","entries":[{"value":1.50,"type":"dword","name":"N","key":"K"}]})",
         R"({"entries":[{"key":"K","name":"N","type":"dword","value":1.5}],"op":"registry"})"},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        // Slashes are escaped here, unlike in encoded(), which is why "/x" is expected as "\/x".
        EXPECT_EQ(JSONCoding::write(encode(parse(json)), {.sortedKeys = true}), expected);
    }
}

TEST(ActionTest, EncodesFieldsInTheirOrderAfterTheOp) {
    // The input lists its members in exactly the reverse order, so the expected order can only
    // come from encode. Without sortedKeys the writer keeps that order.
    EXPECT_EQ(JSONCoding::write(encode(parse(R"({"create":true,"as":"int","value":5,"pointer":"p","file":"f",
                                                "op":"json.set"})"))),
              R"({"op":"json.set","file":"f","pointer":"p","value":5,"as":"int","ifExists":false,"create":true})");
    EXPECT_EQ(JSONCoding::write(encode(Action(Action::ImportExisting{.candidates = {"a"}, .to = "t"}))),
              R"({"op":"importExisting","candidates":["a"],"to":"t","optional":true})");
}

TEST(ActionTest, JSONValuesAreNormalisedWhenDecoded) {
    // Member order and number texts of the recipe do not survive: objects come
    // out sorted by key, whole numbers as integers, others as shortest doubles.
    const Action action = parse(R"({"op":"json.merge","file":"f",
        "value":{"z":{"b":1.50,"a":1.0},"a":[1e2,-0.0,"1.50"],"m":1,"m":2}})");
    const auto& merge = std::get<Action::JSONMerge>(action.kind);
    // Traced: 1e2 becomes 100, -0.0 becomes 0, 1.0 becomes 1 and 1.50 becomes 1.5, while the
    // string "1.50" keeps its text. Of the two members m the last one, 2, remains.
    EXPECT_EQ(JSONCoding::write(merge.value), R"({"a":[100,0,"1.50"],"m":2,"z":{"a":1,"b":1.5}})");
    EXPECT_EQ(encoded(action), encoded(parse(R"({"op":"json.merge","file":"f","ifExists":false,
        "value":{"m":2,"a":[100,0,"1.50"],"z":{"a":1,"b":1.5}}})")));
}

TEST(ActionTest, EqualityComparesKindAndEveryField) {
    EXPECT_EQ(Action(Action::StoreInstallGame{}), parse(R"({"op":"store.installGame","x":1})"));
    // Differs because overwrite defaults to true.
    EXPECT_NE(Action(Action::Copy{.from = "a", .to = "b"}),
              Action(Action::Copy{.from = "a", .to = "b", .overwrite = false}));
    EXPECT_NE(Action(Action::JSONSet{.value = JSONValue::string("1")}),
              Action(Action::JSONSet{.value = JSONValue::integer(1)}));
    // Numbers compare by value and not by their text, so 1.50 equals 1.5, whereas the string "1"
    // above differs from the integer 1.
    EXPECT_EQ(Action(Action::JSONSet{.value = JSONValue::number("1.50")}),
              Action(Action::JSONSet{.value = JSONValue::number("1.5")}));
    // A missing name and an empty name are different entries.
    EXPECT_NE(Action(Action::Registry{.entries = {{.key = "K", .type = "sz"}}}),
              Action(Action::Registry{.entries = {{.key = "K", .name = "", .type = "sz"}}}));
    // Both hold the strings "a" and "b", so only the kind tells them apart.
    EXPECT_NE(Action(Action::Symlink{.target = "a", .link = "b"}), Action(Action::Copy{.from = "a", .to = "b"}));
}

}  // namespace
}  // namespace klt
