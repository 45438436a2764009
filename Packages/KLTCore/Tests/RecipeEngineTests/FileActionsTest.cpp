/*
 * Runs file actions on real files in a temporary folder and checks the outcome together with what
 * is left on disk. Each action starts as JSON, is decoded and handed to FileActions::apply, which
 * returns Applied, returns Skipped with a reason, or throws. The fixture supplies the variables
 * and a container folder as the one writable root, next to an outside folder that serves as source
 * and as forbidden target. Patches of single files are table rows run by two parameterised tests;
 * copy, symlink, import, the container boundary and globbing have tests of their own.
 */
#include "RecipeEngine/FileActions.h"

#include "KLTFoundation/JSONCoding.h"
#include "Support/Drives.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <clocale>
#include <optional>
#include <ostream>

namespace klt {

// Stands in klt and not in the unnamed namespace below, because GoogleTest finds it by
// argument-dependent lookup through the types held in the variant.
void PrintTo(const FileActions::Outcome& outcome, std::ostream* out) {
    if (const auto* skipped = std::get_if<FileActions::Skipped>(&outcome))
        *out << "skipped: " << skipped->reason;
    else
        *out << "applied";
}

namespace {

namespace fs = std::filesystem;

using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using Outcome = FileActions::Outcome;
// Rows compare a complete Outcome, so an expected skip states its reason as well.
const Outcome applied = FileActions::Applied{};
Outcome skipped(std::string reason) {
    return FileActions::Skipped{std::move(reason)};
}

// Every file and link below a folder with its contents, to show that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    // The iterator does not descend into linked folders by default, so a link counts as one entry
    // and a link cycle cannot trap the loop.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = fs::relative(it->path(), folder).string();
        // The link test has to come first: is_regular_file follows links and would record the
        // contents of the target, hiding that a link was replaced by a copy. Folders get "/" as
        // their content, so an empty folder counts as a change too.
        if (it->is_symlink())
            entries[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            entries[name] = test::readFile(it->path());
        else
            entries[name] = "/";
    }
    return entries;
}

class FileActionsTest : public ::testing::Test {
protected:
    // Declaration order matters here: the paths are built from temp and actions from the paths,
    // and members are initialised in this order.
    test::TempFolder temp;
    fs::path container = temp / "container";
    fs::path outside = temp / "outside";
    // SetUp does not create this folder; the test that needs it does so itself.
    fs::path library = temp / "library";
    // Only the container is listed as writable. The library has a variable but no write
    // permission, so a test that writes there builds its own FileActions.
    FileActions actions{Variables({{"c", container.string()},
                                   {"outside", outside.string()},
                                   {"lib", library.string()},
                                   {"game", "Spiel"},
                                   {"width", "1920"}}),
                        {container}};

    void SetUp() override {
        fs::create_directories(container);
        fs::create_directories(outside);
    }

    // Decoding happens inside this call, so a value that is already refused by the decoder
    // surfaces here like an error of the action itself.
    Outcome apply(std::string_view json) const { return actions.apply(JSONCoding::decode<Action>(json)); }
};

// One file patched by one action: its bytes before (none: missing) and after.
struct PatchCase {
    // Relative to the container; the action has to name the same file through ${c}.
    std::string file;
    // No value means that the file does not exist, which is not the same as an empty file.
    std::optional<std::string> before;
    std::string action;
    Outcome outcome;
    // No value means that the file must not exist afterwards, so a skipped action may not create
    // it.
    std::optional<std::string> after;
};

// Shows a row by its action in messages, in place of all five fields.
void PrintTo(const PatchCase& patch, std::ostream* out) {
    *out << patch.action;
}

// GoogleTest builds a new fixture for each row, so rows can use the same file name without seeing
// each other's files.
class FileActionsPatchTest : public FileActionsTest, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(FileActionsPatchTest, PatchesTheFile) {
    const PatchCase& patch = GetParam();
    fs::path file = container / patch.file;
    // Parent folders are not prepared for a missing file: in the rows with cfg/ and sub/ the
    // action itself has to create them.
    if (patch.before)
        test::writeFile(file, *patch.before);
    EXPECT_EQ(apply(patch.action), patch.outcome);
    // Checked for skipped actions too, since a skip must leave the bytes as they were.
    if (patch.after)
        EXPECT_EQ(test::readFile(file), *patch.after);
    else
        EXPECT_FALSE(fs::exists(file));
}

// The file's own indentation is kept, be it two blanks or a tab, and so is a final line break or
// its absence; a file on one line is laid out with four blanks. A byte order mark and CRLF are not
// kept. A missing file is skipped before variables are expanded, so the unknown ${unbekannt}
// causes no error there. ifExists wins over create, and json.merge creates a missing file unless
// ifExists is set. With "as" set to int, "+0042" becomes 42 and "-0" becomes 0.
INSTANTIATE_TEST_SUITE_P(
    JSON, FileActionsPatchTest,
    ::testing::Values(
        PatchCase{"settings.json", "{\n  \"a\": 1,\n  \"b\": {\n    \"c\": true\n  }\n}\n",
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/b/c", "value": false})", applied,
                  "{\n  \"a\": 1,\n  \"b\": {\n    \"c\": false\n  }\n}\n"},
        PatchCase{"settings.json", "{\n\t\"a\": 1\n}",
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": ["${game}", 2]})",
                  applied, "{\n\t\"a\": [\n\t\t\"Spiel\",\n\t\t2\n\t]\n}"},
        PatchCase{"settings.json", "{\"a\": 1}",
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": 2})", applied,
                  "{\n    \"a\": 2\n}"},
        PatchCase{"settings.json", "\xEF\xBB\xBF{\r\n  \"a\": 1\r\n}\r\n",
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": 2})", applied,
                  "{\n  \"a\": 2\n}\n"},
        PatchCase{"settings.json", std::nullopt,
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": "${unbekannt}"})",
                  skipped("settings.json fehlt"), std::nullopt},
        PatchCase{
            "cfg/settings.json", std::nullopt,
            R"({"op": "json.set", "file": "${c}/cfg/settings.json", "pointer": "/x/y", "value": "+0042", "as": "int",
                  "create": true})",
            applied, "{\n    \"x\": {\n        \"y\": 42\n    }\n}"},
        PatchCase{"settings.json", std::nullopt,
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": 1, "create": true,
                  "ifExists": true})",
                  skipped("settings.json fehlt"), std::nullopt},
        PatchCase{"settings.json", "{\"a\": 1}",
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": "-0", "as": "int"})",
                  applied, "{\n    \"a\": 0\n}"},
        PatchCase{"settings.json", "{\"a\": 1}",
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": "YES", "as": "bool"})",
                  applied, "{\n    \"a\": true\n}"},
        PatchCase{"settings.json", "{\"a\": 1}",
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": "no", "as": "bool"})",
                  applied, "{\n    \"a\": false\n}"},
        PatchCase{"settings.json", "{\"a\": 1}",
                  R"({"op": "json.set", "file": "${c}/settings.json", "pointer": "/a", "value": 7, "as": "int"})",
                  applied, "{\n    \"a\": 7\n}"},
        PatchCase{
            "settings.json", "{\n  \"a\": 1\n}\n",
            R"({"op": "json.merge", "file": "${c}/settings.json", "value": {"b": {"z": 1, "y": "${game}"}, "a": 2}})",
            applied, "{\n  \"a\": 2,\n  \"b\": {\n    \"y\": \"Spiel\",\n    \"z\": 1\n  }\n}\n"},
        PatchCase{"settings.json", std::nullopt,
                  R"({"op": "json.merge", "file": "${c}/settings.json", "value": {"a": 1}})", applied,
                  "{\n    \"a\": 1\n}"},
        PatchCase{"settings.json", std::nullopt,
                  R"({"op": "json.merge", "file": "${c}/settings.json", "value": {"a": 1}, "ifExists": true})",
                  skipped("settings.json fehlt"), std::nullopt}));

// The YAML comment survives the change. Section and key of an INI file match regardless of case,
// but the line is rewritten with the key of the action: "width = 1280" becomes "Width=1920" under
// [Display]. A new section goes to the end after an empty line, using the file's CRLF, and a byte
// order mark stays, unlike in JSON. Both ops create a missing file unless create is false.
INSTANTIATE_TEST_SUITE_P(
    YAMLAndINI, FileActionsPatchTest,
    ::testing::Values(
        PatchCase{"config.yaml", "# Grafik\ngraphics:\n  vsync: true\n",
                  R"({"op": "yaml.set", "file": "${c}/config.yaml", "path": "graphics.vsync", "value": "false"})",
                  applied, "# Grafik\ngraphics:\n  vsync: false\n"},
        PatchCase{"config.yaml", std::nullopt,
                  R"({"op": "yaml.set", "file": "${c}/config.yaml", "path": "a", "value": "1", "create": false})",
                  skipped("config.yaml fehlt"), std::nullopt},
        PatchCase{
            "game.ini", "[Audio]\r\nVolume=5\r\n",
            R"({"op": "ini.set", "file": "${c}/game.ini", "section": "Display", "key": "Width", "value": "${width}"})",
            applied, "[Audio]\r\nVolume=5\r\n\r\n[Display]\r\nWidth=1920\r\n"},
        PatchCase{
            "game.ini", "[Display]\nwidth = 1280\n\n[Audio]\nVolume=5\n",
            R"({"op": "ini.set", "file": "${c}/game.ini", "section": "display", "key": "Width", "value": "${width}"})",
            applied, "[Display]\nWidth=1920\n\n[Audio]\nVolume=5\n"},
        PatchCase{
            "game.ini", "\xEF\xBB\xBF[Display]\nWidth=800\n",
            R"({"op": "ini.set", "file": "${c}/game.ini", "section": "Display", "key": "Width", "value": "${width}"})",
            applied, "\xEF\xBB\xBF[Display]\nWidth=1920\n"},
        PatchCase{
            "sub/game.ini", std::nullopt,
            R"({"op": "ini.set", "file": "${c}/sub/game.ini", "section": "Display", "key": "Width", "value": "1"})",
            applied, "[Display]\nWidth=1\n"},
        PatchCase{
            "game.ini", std::nullopt,
            R"({"op": "ini.set", "file": "${c}/game.ini", "section": "D", "key": "W", "value": "1", "create": false})",
            skipped("game.ini fehlt"), std::nullopt}));

// $2x$1 turns 1280x720 into 720x1280. There are two groups, so $9 is empty and $10 means group 1
// followed by a 0, giving 12800; \$ and a lone $ stay literal, and ${width} is not expanded in a
// replacement. ^ and $ match at the ends of the whole text and not at each line, and the dot takes
// all of ß. No match and an unchanged result both count as already set. A file that is not UTF-8
// is treated as missing.
INSTANTIATE_TEST_SUITE_P(
    Text, FileActionsPatchTest,
    ::testing::Values(
        PatchCase{"user.cfg", "resolution=1280x720\nfullscreen=0\n",
                  R"J({"op": "text.replace", "file": "${c}/user.cfg", "regex": "resolution=(\\d+)x(\\d+)",
                  "replacement": "resolution=$2x$1 (\\$1, $9, $10, ${width}, US$)"})J",
                  applied, "resolution=720x1280 ($1, , 12800, ${width}, US$)\nfullscreen=0\n"},
        PatchCase{"user.cfg", "Größe=1\nGröße=2\n",
                  R"({"op": "text.replace", "file": "${c}/user.cfg", "regex": "^Größe=(\\d)$", "replacement": "[$0]"})",
                  skipped("bereits gesetzt"), "Größe=1\nGröße=2\n"},
        PatchCase{"user.cfg", "Größe=1\nGröße=2\n",
                  R"({"op": "text.replace", "file": "${c}/user.cfg", "regex": "ö(.)e=", "replacement": "oe$1e:"})",
                  applied, "Groeße:1\nGroeße:2\n"},
        PatchCase{
            "user.cfg", "fullscreen=1\n",
            R"({"op": "text.replace", "file": "${c}/user.cfg", "regex": "fullscreen=\\d", "replacement": "fullscreen=1"})",
            skipped("bereits gesetzt"), "fullscreen=1\n"},
        PatchCase{"user.cfg", "fullscreen=1\n",
                  R"({"op": "text.replace", "file": "${c}/user.cfg", "regex": "vsync", "replacement": "x"})",
                  skipped("bereits gesetzt"), "fullscreen=1\n"},
        PatchCase{"user.cfg", std::nullopt,
                  R"({"op": "text.replace", "file": "${c}/user.cfg", "regex": "a", "replacement": "b"})",
                  skipped("user.cfg fehlt"), std::nullopt},
        PatchCase{"user.cfg",
                  "\xFF\xFE"
                  "binär",
                  R"({"op": "text.replace", "file": "${c}/user.cfg", "regex": "a", "replacement": "b"})",
                  skipped("user.cfg fehlt"),
                  "\xFF\xFE"
                  "binär"}));

// A patch that fails leaves the file as it was, byte for byte.
struct FailureCase {
    // The file exists in each row, even where the action names another one.
    std::string file;
    std::string before;
    std::string action;
    // Start of the expected message; <c> stands for the container path, which is known only at run
    // time.
    std::string message;
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.action;
}

class FileActionsFailureTest : public FileActionsTest, public ::testing::WithParamInterface<FailureCase> {};

// Fails on a wrong message, on changed bytes and on additional files in the folder.
TEST_P(FileActionsFailureTest, FailsAndLeavesTheFileUnchanged) {
    const FailureCase& failure = GetParam();
    fs::path file = test::writeFile(container / failure.file, failure.before);
    std::string expected = failure.message;
    // Replaces the three characters of the first <c>; messages without it stay as they are.
    if (auto at = expected.find("<c>"); at != std::string::npos)
        expected.replace(at, 3, container.string());
    // The matcher also accepts classes derived from Error. Comparing just the start lets a row
    // leave out details that follow, such as those of a parser.
    EXPECT_THAT([&] { apply(failure.action); }, ThrowsMessage<Error>(StartsWith(expected)));
    EXPECT_EQ(test::readFile(file), failure.before);
    // The patched file must be the single entry: neither a temporary file nor a newly created
    // target may remain. The empty braces are the end iterator.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
}

// Number texts must be whole and fit the integer range, so "4.2", an empty text and twenty nines
// are refused, and the type name is case-sensitive. Without create, json.set does not build
// missing parents: /x/y needs an existing x. 1e999 is beyond the range of a double and already
// fails while decoding, with the path to the value in the message. INI files that are not UTF-8
// are an error here, while text.replace skips them. A missing file becomes an error for
// text.replace once ifExists is false.
INSTANTIATE_TEST_SUITE_P(
    All, FileActionsFailureTest,
    ::testing::Values(
        FailureCase{"s.json", "{\"a\": 1}",
                    R"({"op": "json.set", "file": "${c}/s.json", "pointer": "/a", "value": {"x": "${nope}"}})",
                    "Unbekannte Variable ${nope}"},
        FailureCase{"s.json", "{\"a\": 1}",
                    R"({"op": "json.set", "file": "${c}/s.json", "pointer": "/a", "value": "4.2", "as": "int"})",
                    "„4.2“ ist keine Ganzzahl"},
        FailureCase{"s.json", "{\"a\": 1}",
                    R"({"op": "json.set", "file": "${c}/s.json", "pointer": "/a", "value": "", "as": "int"})",
                    "„“ ist keine Ganzzahl"},
        FailureCase{
            "s.json", "{\"a\": 1}",
            R"({"op": "json.set", "file": "${c}/s.json", "pointer": "/a", "value": "99999999999999999999", "as": "int"})",
            "„99999999999999999999“ ist keine Ganzzahl"},
        FailureCase{"s.json", "{\"a\": 1}",
                    R"({"op": "json.set", "file": "${c}/s.json", "pointer": "/a", "value": "1", "as": "Int"})",
                    "Unbekannter Typ Int"},
        FailureCase{"s.json", "{\"a\": 1}",
                    R"({"op": "json.set", "file": "${c}/s.json", "pointer": "/x/y", "value": 1})",
                    "Elternelement fehlt für /x/y"},
        FailureCase{"s.json", "{\"a\": 1,", R"({"op": "json.merge", "file": "${c}/s.json", "value": {"a": 2}})",
                    "JSON-Fehler"},
        FailureCase{"s.json", "{\"a\": 1}",
                    R"({"op": "json.set", "file": "${c}/s.json", "pointer": "/a", "value": 1e999})",
                    "Ungültige Daten bei „value“: Unbekannter JSON-Wert"},
        FailureCase{"s.json", "{\"a\": 1}", R"({"op": "json.merge", "file": "${c}/s.json", "value": {"a": [-1e999]}})",
                    "Ungültige Daten bei „value.a[0]“: Unbekannter JSON-Wert"},
        FailureCase{"c.yaml", "a: 1\n", R"({"op": "yaml.set", "file": "${c}/c.yaml", "path": "a", "value": "${nope}"})",
                    "Unbekannte Variable ${nope}"},
        FailureCase{"c.yaml", "a: 1\n", R"({"op": "yaml.set", "file": "${c}/c.yaml", "path": "", "value": "1"})",
                    "Leerer YAML-Pfad"},
        FailureCase{"g.ini", "[A]\nb=\xFF\n",
                    R"({"op": "ini.set", "file": "${c}/g.ini", "section": "A", "key": "b", "value": "1"})",
                    "<c>/g.ini ist kein UTF-8-Text"},
        FailureCase{"u.cfg", "abc",
                    R"({"op": "text.replace", "file": "${c}/u.cfg", "regex": "(a", "replacement": "b"})",
                    "Ungültiger regulärer Ausdruck „(a“"},
        FailureCase{"u.cfg", "abc",
                    R"({"op": "text.replace", "file": "${c}/missing.cfg", "regex": "a", "replacement": "b",
                                    "ifExists": false})",
                    "<c>/missing.cfg fehlt"}));

// The file system refuses the write half way (a file size limit): the old file stays, no temporary is left.
TEST_F(FileActionsTest, AWriteThatFailsHalfWayKeepsTheOldFile) {
    fs::path file = test::writeFile(container / "s.json", "{\"a\": 1}");
    // The new text has more than 100000 bytes, far above the limit of 4096 set below, so writing
    // starts but cannot finish.
    std::string action =
        R"({"op": "json.set", "file": "${c}/s.json", "pointer": "/a", "value": ")" + std::string(100000, 'x') + R"("})";
    {
        // Lives only for the one call, so the checks after the block run without the limit.
        test::FileSizeLimit limit(4096);
        EXPECT_THROW(apply(action), Error);
    }
    EXPECT_EQ(test::readFile(file), "{\"a\": 1}");
    // A temporary file left behind would make this two.
    EXPECT_EQ(std::distance(fs::directory_iterator(container), {}), 1);
}

TEST_F(FileActionsTest, CopyReplacesOrKeepsTheTarget) {
    test::writeFile(outside / "dxvk.conf", "neu");
    test::writeFile(container / "game/dxvk.conf", "alt");
    // An existing target is kept only because overwrite is false; the same copy without that
    // member replaces it below.
    EXPECT_EQ(
        apply(R"({"op": "copy", "from": "${outside}/dxvk.conf", "to": "${c}/game/dxvk.conf", "overwrite": false})"),
        skipped("Ziel existiert"));
    EXPECT_EQ(test::readFile(container / "game/dxvk.conf"), "alt");
    EXPECT_EQ(apply(R"({"op": "copy", "from": "${outside}/dxvk.conf", "to": "${c}/game/dxvk.conf"})"), applied);
    EXPECT_EQ(test::readFile(container / "game/dxvk.conf"), "neu");

    test::writeFile(outside / "mods/a/b.txt", "b");
    // The target folder exists already: the contents of mods must land in it directly and not in a
    // second mods folder inside.
    fs::create_directories(container / "game/mods");
    EXPECT_EQ(apply(R"({"op": "copy", "from": "${outside}/mods", "to": "${c}/game/mods"})"), applied);
    EXPECT_EQ(snapshot(container / "game/mods"), snapshot(outside / "mods"));
}

TEST_F(FileActionsTest, CopyWithoutSourceFailsAndCreatesNothing) {
    // The whole message has to match here, not just its start.
    EXPECT_THAT([&] { apply(R"({"op": "copy", "from": "${outside}/none", "to": "${c}/new/folder/none"})"); },
                ThrowsMessage<FileActions::ActionError>("Quelle fehlt: " + (outside / "none").string()));
    // The source is checked before the parent folders of the target are made; the other order
    // would leave new/folder behind.
    EXPECT_FALSE(fs::exists(container / "new"));
}

TEST_F(FileActionsTest, CopyOntoItsOwnSourceFailsAndKeepsTheSource) {
    test::writeFile(container / "data/save/slot1", "spielstand");
    // The link target is relative and resolves from the container, so alias is another name for
    // data.
    fs::create_directory_symlink("data", container / "alias");
    fs::create_symlink("data/save/slot1", container / "slot");
    // Two messages for the two directions. Both cases must stop before anything is replaced,
    // because clearing a target that holds the source would destroy the source.
    const std::string targetInSource = "Das Ziel liegt in der Quelle (", sourceInTarget = "Die Quelle liegt im Ziel (";
    // Comparing the paths as text would miss several rows: alias/save/slot1 is the same file as
    // data/save/slot1, and slot is a link to it. Identical paths are reported as target in source,
    // a link pointing at the target as source in target.
    const std::pair<std::string, std::string> refused[] = {
        {R"({"op": "copy", "from": "${c}/data/save/slot1", "to": "${c}/data/save/slot1"})", targetInSource},
        {R"({"op": "copy", "from": "${c}/data/save/slot1", "to": "${c}/alias/save/slot1"})", targetInSource},
        {R"({"op": "copy", "from": "${c}/data", "to": "${c}/data/save/copy"})", targetInSource},
        {R"({"op": "copy", "from": "${c}/data/save/slot1", "to": "${c}/data"})", sourceInTarget},
        {R"({"op": "copy", "from": "${c}/alias/save", "to": "${c}/data"})", sourceInTarget},
        {R"({"op": "copy", "from": "${c}/alias", "to": "${c}/data"})", sourceInTarget},
        {R"({"op": "copy", "from": "${c}/slot", "to": "${c}/data/save/slot1"})", sourceInTarget},
    };
    // Taken once before the loop, so damage done by one refused copy also shows in the rows after
    // it.
    auto before = snapshot(container);
    for (const auto& [action, reason] : refused) {
        const std::string& text = action;  // clang 14 cannot capture a structured binding
        EXPECT_THAT([&] { apply(text); }, ThrowsMessage<FileActions::ActionError>(StartsWith(reason))) << action;
        EXPECT_EQ(snapshot(container), before) << action;
    }
}

TEST_F(FileActionsTest, SymlinkReplacesWhatIsInTheWay) {
    // Neither the target nor the folder drive_c exists at first: a link may point at nothing, and
    // the missing parent folder is created for it.
    const std::string link = R"({"op": "symlink", "target": "${outside}/Steam", "link": "${c}/drive_c/Steam"})";
    EXPECT_EQ(apply(link), applied);
    EXPECT_EQ(fs::read_symlink(container / "drive_c/Steam"), outside / "Steam");
    // A link that already has the wanted target is left alone, which makes the action repeatable.
    EXPECT_EQ(apply(link), skipped("Link besteht"));

    // Removes the link itself and not what it points at.
    fs::remove(container / "drive_c/Steam");
    test::writeFile(container / "drive_c/Steam", "datei");
    EXPECT_EQ(apply(link), applied);
    EXPECT_EQ(fs::read_symlink(container / "drive_c/Steam"), outside / "Steam");

    fs::remove(container / "drive_c/Steam");
    // A folder with contents gives way to the link just like a single file, and its contents are
    // lost.
    test::writeFile(container / "drive_c/Steam/inner/file", "ordner");
    EXPECT_EQ(apply(link), applied);
    EXPECT_EQ(fs::read_symlink(container / "drive_c/Steam"), outside / "Steam");

    // A relative target is stored as written and not resolved. The existing link points elsewhere,
    // so it is replaced first; the second call then finds the same text and skips.
    const std::string relative = R"({"op": "symlink", "target": "../elsewhere", "link": "${c}/drive_c/Steam"})";
    EXPECT_EQ(apply(relative), applied);
    EXPECT_EQ(fs::read_symlink(container / "drive_c/Steam"), "../elsewhere");
    EXPECT_EQ(apply(relative), skipped("Link besteht"));
}

TEST_F(FileActionsTest, ImportClonesTheFirstExistingCandidate) {
    // bottle2 is written first so that the order of creation cannot be what makes bottle1 win.
    test::writeFile(outside / "bottle2/Game/game.exe", "zwei");
    test::writeFile(outside / "bottle1/Game/game.exe", "eins");
    fs::create_symlink("game.exe", outside / "bottle1/Game/start.exe");
    // Candidates are tried in order. The unknown variable and the missing folder are passed over
    // without an error; bottle? then matches bottle1 and bottle2, and the sorted result puts
    // bottle1 first, hence "eins".
    const std::string import = R"({"op": "importExisting", "to": "${c}/drive_c/Game",
        "candidates": ["${nope}/Game", "${outside}/missing/Game", "${outside}/bottle?/Game"]})";
    EXPECT_EQ(apply(import), applied);
    EXPECT_EQ(test::readFile(container / "drive_c/Game/game.exe"), "eins");
    // Links inside the imported folder stay links with their relative target.
    EXPECT_EQ(fs::read_symlink(container / "drive_c/Game/start.exe"), "game.exe");
    // An existing target is never merged or replaced: the second import stops without looking like
    // a failure.
    EXPECT_EQ(apply(import), skipped("Ziel existiert bereits"));
}

// A candidate that is a link (a game folder shared with another bottle) is imported as a real copy.
TEST_F(FileActionsTest, ImportCopiesWhatALinkedCandidatePointsAt) {
    test::writeFile(outside / "bottle2/Game/game.exe", "zwei");
    fs::create_symlink("game.exe", outside / "bottle2/Game/start.exe");
    fs::create_directories(outside / "bottle1");
    // Resolves from the folder of the link, so bottle1/Game leads to bottle2/Game.
    fs::create_directory_symlink("../bottle2/Game", outside / "bottle1/Game");
    EXPECT_EQ(apply(R"({"op": "importExisting", "to": "${c}/Game", "candidates": ["${outside}/bottle1/Game"]})"),
              applied);
    // A copied link would leave both bottles working on the same files.
    EXPECT_FALSE(fs::is_symlink(container / "Game"));
    EXPECT_EQ(snapshot(container / "Game"), snapshot(outside / "bottle2/Game"));
}

TEST_F(FileActionsTest, ImportExpandsTheHomeFolder) {
    // The tilde is resolved through HOME, which is redirected to a folder under the test's
    // control.
    test::ScopedEnv home("HOME", outside.c_str());
    test::writeFile(outside / ".wine/drive_c/Game/game.exe", "exe");
    EXPECT_EQ(apply(R"({"op": "importExisting", "to": "${c}/Game", "candidates": ["~/.wine/drive_c/Game"]})"), applied);
    EXPECT_EQ(test::readFile(container / "Game/game.exe"), "exe");
}

TEST_F(FileActionsTest, ImportWithoutCandidateIsSkippedOrFails) {
    // optional defaults to true, so finding nothing is a skip and not an error.
    EXPECT_EQ(apply(R"({"op": "importExisting", "to": "${c}/Game", "candidates": ["${outside}/none*"]})"),
              skipped("Keine vorhandene Installation gefunden"));
    // With optional set to false the same situation throws. The message lists the candidates as
    // the recipe wrote them, with ${nope} and ~ unexpanded.
    const char* noCandidate =
        R"({"op": "importExisting", "to": "${c}/Game", "candidates": ["${nope}/x", "~/none"], "optional": false})";
    EXPECT_THAT([&] { apply(noCandidate); },
                ThrowsMessage<FileActions::ActionError>("Keine der Quellen gefunden: ${nope}/x, ~/none"));
    EXPECT_FALSE(fs::exists(container / "Game"));
}

const std::string outsideTheContainer = "Das Ziel liegt außerhalb des Containers (";

TEST_F(FileActionsTest, TargetsOutsideTheContainerAreRefused) {
    test::writeFile(outside / "log.txt", "draußen");
    test::writeFile(outside / "source.txt", "quelle");
    // A link inside the container that leads out of it; a check of the path text alone would let
    // targets below it through.
    fs::create_directory_symlink(outside, container / "escape");
    // Covers a direct path, paths leaving through "..", paths through the link, and the container
    // itself, which copy and symlink would otherwise replace. The sources may lie outside, as in
    // the copy rows; the boundary applies to what is written.
    const std::string refused[] = {
        R"({"op": "json.set", "file": "${outside}/s.json", "pointer": "/a", "value": 1, "create": true})",
        R"({"op": "json.merge", "file": "${c}/../outside/s.json", "value": {}})",
        R"({"op": "yaml.set", "file": "${c}/escape/c.yaml", "path": "a", "value": "1"})",
        R"({"op": "ini.set", "file": "${c}/sub/../../outside/g.ini", "section": "A", "key": "b", "value": "1"})",
        R"({"op": "text.replace", "file": "${c}/escape/log.txt", "regex": "draußen", "replacement": "drinnen"})",
        R"({"op": "copy", "from": "${outside}/source.txt", "to": "${c}/escape/copy.txt"})",
        R"({"op": "copy", "from": "${outside}/source.txt", "to": "${c}/escape/log.txt"})",
        R"({"op": "copy", "from": "${outside}/source.txt", "to": "${c}"})",
        R"({"op": "symlink", "target": "/", "link": "${c}/escape/link"})",
        R"({"op": "symlink", "target": "/", "link": "${c}"})",
        R"({"op": "importExisting", "to": "${c}/escape/imported", "candidates": ["${outside}"]})",
        R"({"op": "importExisting", "to": "/tmp/klt-import", "candidates": ["${outside}"]})",
    };
    // Compared after each action, because a refusal that came after the write would still throw
    // the right message.
    auto outsideBefore = snapshot(outside);
    for (const std::string& action : refused) {
        EXPECT_THAT([&] { apply(action); }, ThrowsMessage<FileActions::ActionError>(StartsWith(outsideTheContainer)))
            << action;
        EXPECT_EQ(snapshot(outside), outsideBefore) << action;
        // The link escape is the one entry, so not even an intermediate folder such as sub may
        // have been created.
        EXPECT_EQ(std::distance(fs::directory_iterator(container), {}), 1) << action;
    }
    EXPECT_FALSE(fs::exists("/tmp/klt-import"));
}

TEST_F(FileActionsTest, TheExternalLibraryIsWritableWhenPassedIn) {
    // A game moved to the library is a link from the container into it.
    fs::create_directories(library / "Game");
    // With this link the path ${c}/Game/game.ini really lies in the library.
    fs::create_directory_symlink(library / "Game", container / "Game");
    const std::string patch =
        R"({"op": "ini.set", "file": "${c}/Game/game.ini", "section": "A", "key": "b", "value": "1"})";
    // The path looks like one in the container, but its resolved location is not below the one
    // root that actions was given.
    EXPECT_THAT([&] { apply(patch); }, ThrowsMessage<FileActions::ActionError>(StartsWith(outsideTheContainer)));
    // Same variables, with the library as a second root; this list alone decides whether the write
    // is allowed.
    FileActions withLibrary(actions.variables(), {container, library});
    EXPECT_EQ(withLibrary.apply(JSONCoding::decode<Action>(patch)), applied);
    EXPECT_EQ(test::readFile(library / "Game/game.ini"), "[A]\nb=1\n");
}

TEST_F(FileActionsTest, OtherKindsAreNoFileActions) {
    Action run = JSONCoding::decode<Action>(R"({"op": "run", "exe": "setup.exe"})");
    // Callers can ask handles first; apply on another kind throws with the op name and does not
    // return a skip.
    EXPECT_FALSE(FileActions::handles(run));
    EXPECT_TRUE(FileActions::handles(JSONCoding::decode<Action>(R"({"op": "symlink", "target": "a", "link": "b"})")));
    EXPECT_THAT([&] { actions.apply(run); }, ThrowsMessage<FileActions::ActionError>("run ist keine Datei-Aktion"));
}

TEST_F(FileActionsTest, GlobMatchesInByteOrder) {
    // Empty files are enough, since only names are matched. writeFile is also used for sub/x.log,
    // which lies one folder deeper.
    for (const char* name : {"a1.log", "a2.log", "b10.log", "B.log", "ä.log", "sub/x.log", "a1.txt"})
        test::writeFile(outside / name, "");
    // A collating locale would sort "a1" before "B"; the result must not depend on it.
    std::string previous = std::setlocale(LC_COLLATE, nullptr);
    // If this locale is not installed, the call fails and the former one stays in force.
    std::setlocale(LC_COLLATE, "de_DE.UTF-8");
    std::string o = outside.string() + "/";
    struct Case {
        std::string pattern;
        std::vector<std::string> paths;
    } cases[] = {
        {o + "*.log", {o + "B.log", o + "a1.log", o + "a2.log", o + "b10.log", o + "ä.log"}},
        {o + "a?.*", {o + "a1.log", o + "a1.txt", o + "a2.log"}},
        {o + "[ab]*.log", {o + "a1.log", o + "a2.log", o + "b10.log"}},
        {o + "*/x.log", {o + "sub/x.log"}},
        {o + "none*", {}},
        {o + "{a,b}1.log", {o + "{a,b}1.log"}},
        {o + "no/wildcard.log", {o + "no/wildcard.log"}},
        {"~/*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileActions::expandGlob(c.pattern), c.paths) << c.pattern;
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    // Failed expectations do not leave the function, so this line is still reached after them.
    std::setlocale(LC_COLLATE, previous.c_str());
}

}  // namespace
}  // namespace klt
