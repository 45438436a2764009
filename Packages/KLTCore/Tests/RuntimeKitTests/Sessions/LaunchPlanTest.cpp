/*
 * Checks a launch plan as plain data and in the two texts made from it, the registry file for
 * Wine's regedit and a shell script that repeats the launch. Expected texts are spelled out byte
 * for byte, since another program reads them and a missing quote or line break would change their
 * meaning. What cannot be written has to end in a PlanError whose message names the culprit. The
 * last test runs the script under zsh and compares what arrives with what was planned.
 */
#include "RuntimeKit/Sessions/LaunchPlan.h"

#include "KLTFoundation/ProcessRunner.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace klt {
namespace {

namespace fs = std::filesystem;
using ::testing::ThrowsMessage;
using Entry = Action::RegistryEntry;

TEST(LaunchPlanTest, DisplayScale) {
    struct Case {
        int pixelWidth;
        int pointWidth;
        int scale;
    };
    // The ratio is rounded to the nearest whole number, halves upwards: 1920/1280 = 1.5 gives 2,
    // 1680/1440 is about 1.17 and gives 1. A point width of 0 counts as 1, so 3/0 gives 3, and the
    // result is at least 1 even for 0/0.
    const Case cases[] = {
        {3024, 1512, 2}, {1920, 1920, 1}, {2560, 1440, 2}, {1920, 1280, 2},
        {1680, 1440, 1}, {3, 0, 3},       {3, 1, 3},       {0, 0, 1},
    };
    for (const Case& c : cases) {
        // Both heights are 0, as the scale depends on the widths alone.
        DisplayTarget display{c.pixelWidth, 0, c.pointWidth, 0, "test"};
        EXPECT_EQ(display.scale(), c.scale) << c.pixelWidth << "/" << c.pointWidth;
    }
}

TEST(LaunchPlanTest, Defaults) {
    LaunchOptions options;
    EXPECT_EQ(options.windowsUser, "crossover");
    EXPECT_FALSE(options.metalHUD);
    EXPECT_FALSE(options.displayPresetID || options.wineDebug);

    DisplayTarget a{2560, 1440, 1280, 720, "Haupt"};
    DisplayTarget b = a;
    EXPECT_EQ(a, b);
    // The size is unchanged, so this shows that the name takes part in the comparison.
    b.name = "Zweit";
    EXPECT_NE(a, b);

    LaunchPlanner::PlanError error("Grafikprofil x gibt es nicht");
    EXPECT_STREQ(error.what(), "Grafikprofil x gibt es nicht");
}

const std::string user = R"(HKEY_CURRENT_USER\Software\Klt Test)";
const std::string machine = R"(HKEY_LOCAL_MACHINE\Software\Klt)";

// An entry without a name stands for the key's default value, which the file writes as "@".
Entry sz(const std::string& key, std::optional<std::string> name, const std::string& value) {
    return {key, std::move(name), "sz", JSONValue::string(value)};
}

LaunchPlan registryPlan(std::vector<Entry> entries) {
    LaunchPlan plan;
    plan.registry = std::move(entries);
    return plan;
}

TEST(LaunchPlanTest, RegistryFileInWindows1252) {
    // Without entries the header line alone is left, still ended by a line break.
    EXPECT_EQ(registryPlan({}).registryFile(), "REGEDIT4\n");

    // The entries switch back and forth between the two keys on purpose, to show that the output
    // gathers them. The numbers cover hexadecimal and sign: 96 becomes 00000060, 192 becomes
    // 000000c0 and -1 becomes ffffffff. An empty hex value is allowed, and the letter case of hex
    // digits is kept.
    LaunchPlan plan = registryPlan({
        sz(user, R"(Pfad\Ordner)", R"(C:\Spiele\"Größe" €)"),
        {machine, "LogPixels", "dword", JSONValue::integer(96)},
        {user, "Zahl", "dword", JSONValue::integer(192)},
        sz(user, std::nullopt, "Standard"),
        {user, "game.exe", "delete", std::nullopt},
        {machine, "Minus", "dword", JSONValue::integer(-1)},
        {machine, "Bytes", "hex", JSONValue::string("46,00")},
        {machine, "Leer", "hex", JSONValue::string("")},
        {machine, "Groß", "hex", JSONValue::string("FF,0a")},
    });
    // One block per key in the order of first use; "ö", "ß" and "€" as single bytes.
    EXPECT_EQ(plan.registryFile(),
              "REGEDIT4\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Klt Test]\n"
              "\"Pfad\\\\Ordner\"=\"C:\\\\Spiele\\\\\\\"Gr\xf6\xdf"
              "e\\\" \x80\"\n"
              "\"Zahl\"=dword:000000c0\n"
              "@=\"Standard\"\n"
              "\"game.exe\"=-\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Klt]\n"
              "\"LogPixels\"=dword:00000060\n"
              "\"Minus\"=dword:ffffffff\n"
              "\"Bytes\"=hex:46,00\n"
              "\"Leer\"=hex:\n"
              "\"Gro\xdf\"=hex:FF,0a\n");
}

TEST(LaunchPlanTest, RegistryFileRefusesWhatItCannotSay) {
    // The beginning that most messages share, so that each case below states just its own reason.
    std::string where = "Registry-Eintrag „x“ in [" + user + "]: ";
    std::string lineBreak = "Zeilenumbrüche und NUL-Zeichen sind nicht erlaubt";
    std::string regedit = " (Wines regedit liest die Datei als Windows-1252)";
    std::string hexDigits =
        "Typ „hex“ braucht Bytes als je zwei Hexadezimalziffern mit Kommas dazwischen (etwa „46,00“), nicht ";
    struct Case {
        Entry entry;
        std::string message;
    };
    // A line break could end the entry and start another value or key, so it is refused in keys,
    // names and values. That check comes first: a hex value or a key with a line break gets this
    // message, not the one about digits or "]". The text with a NUL is given its length, or it
    // would end at "a". U+0081 has no character in Windows-1252, and 18446744073709551616 is 2^64,
    // one more than 64 bits can hold.
    const Case cases[] = {
        {sz(user + "]\n[HKEY_LOCAL_MACHINE\\Software", "x", "1"),
         "Registry-Eintrag „x“ in [" + user + "]\n[HKEY_LOCAL_MACHINE\\Software]: " + lineBreak},
        {sz(user, "x\"=\"1\"\n\"y", "1"), "Registry-Eintrag „x\"=\"1\"\n\"y“ in [" + user + "]: " + lineBreak},
        {sz(user, "x", "1\"\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"y\"=\"2"), where + lineBreak},
        {sz(user, "x", std::string("a\0b", 3)), where + lineBreak},
        {{user, "x", "hex", JSONValue::string("00\n@=\"y\"")}, where + lineBreak},
        {sz(user, "x", "a→b"), where + "Das Zeichen „→“ (U+2192) in „a→b“ gibt es in Windows-1252 nicht" + regedit},
        {sz(user, "x", "\u0081"),
         where + "Das Zeichen „\u0081“ (U+0081) in „\u0081“ gibt es in Windows-1252 nicht" + regedit},
        {{user, "x", "dword", JSONValue::string("96")},
         where + "Typ „dword“ braucht eine ganze Zahl als Wert, nicht \"96\""},
        {{user, "x", "dword", JSONValue::number("1.5")},
         where + "Typ „dword“ braucht eine ganze Zahl als Wert, nicht 1.5"},
        {{user, "x", "dword", JSONValue::number("18446744073709551616")},
         where + "Typ „dword“ braucht eine ganze Zahl als Wert, nicht 18446744073709551616"},
        {{user, "x", "dword", std::nullopt}, where + "Typ „dword“ braucht eine ganze Zahl als Wert"},
        {{user, "x", "sz", JSONValue::integer(1)}, where + "Typ „sz“ braucht einen Text als Wert"},
        {{user, "x", "hex", std::nullopt}, where + "Typ „hex“ braucht die Bytes als Text"},
        {{user, "x", "hex", JSONValue::string("46,\\")}, where + hexDigits + "„46,\\“"},
        {{user, "x", "hex", JSONValue::string("4,6")}, where + hexDigits + "„4,6“"},
        {{user, "x", "hex", JSONValue::string("46,00,")}, where + hexDigits + "„46,00,“"},
        {{user, "x", "hex", JSONValue::string("4g")}, where + hexDigits + "„4g“"},
        {sz(user + "]x", "x", "1"),
         "Registry-Eintrag „x“ in [" + user + "]x]: „]“ ist in einem Schlüssel nicht erlaubt"},
        {{user, "x", "multi_sz", JSONValue::string("a")},
         where + "unbekannter Typ „multi_sz“ (sz, hex, dword oder delete)"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(
            [&] {
                // A valid entry goes first, so the error has to come from the second one and name
                // it.
                registryPlan({sz(user, "ok", "1"), c.entry}).registryFile();
            },
            ThrowsMessage<LaunchPlanner::PlanError>(c.message))
            << c.message;
}

LaunchPlan scriptPlan(const fs::path& engine) {
    LaunchPlan plan;
    plan.recipeID = "hades";
    plan.graphicsProfile.id = "standard";
    plan.displayPreset.id = "retina";
    plan.engine = {"wine@9", engine};
    // The values cover what a shell would act on: blanks, an apostrophe, an empty text, command
    // substitution, a variable, a semicolon and a line break.
    plan.environment = {
        {"WINEDEBUG", "-all"},
        {"MTL_HUD_ENABLED", "1"},
        {"WINEPREFIX", "/home/anna/.local/share/Kaltris Spiele/Games/hades/prefix"},
        {"GAME", "Baldur's Gate"},
        {"EMPTY", ""},
        {"HOSTILE", "$(touch pwned) `touch pwned` ${HOME} \"; touch pwned\n touch pwned '"},
    };
    plan.storeCommand = {R"(C:\Program Files (x86)\Battle.net\Battle.net.exe)", "--exec=launch 5", "-dx11"};
    return plan;
}

TEST(LaunchPlanTest, ShellScriptQuotesEveryValueAndWord) {
    // "env -i" starts from an empty environment, so the listed variables are all that wine gets,
    // in key order. Plain words like -dx11 stay bare, an empty value becomes '', and an apostrophe
    // closes the quotes, is escaped and opens them again.
    EXPECT_EQ(scriptPlan("/opt/Kaltris's Engines/wine-9").shellScript(),
              "#!/bin/zsh\n"
              "# Erzeugt von klt plan – hades, Profil standard, Preset retina\n"
              "env -i \\\n"
              "  EMPTY='' \\\n"
              "  GAME='Baldur'\\''s Gate' \\\n"
              "  HOSTILE='$(touch pwned) `touch pwned` ${HOME} \"; touch pwned\n touch pwned '\\''' \\\n"
              "  MTL_HUD_ENABLED=1 \\\n"
              "  WINEDEBUG=-all \\\n"
              "  WINEPREFIX='/home/anna/.local/share/Kaltris Spiele/Games/hades/prefix' \\\n"
              "  '/opt/Kaltris'\\''s Engines/wine-9/bin/wine' 'C:\\Program Files (x86)\\Battle.net\\Battle.net.exe' "
              "'--exec=launch 5' -dx11\n");

    // A variable's name is checked and refused where a value would be quoted.
    LaunchPlan badKey = scriptPlan("/opt/wine");
    badKey.environment["A=B; touch pwned; C"] = "1";
    EXPECT_THAT([&] { badKey.shellScript(); },
                ThrowsMessage<LaunchPlanner::PlanError>(
                    "„A=B; touch pwned; C“ ist kein gültiger Name einer Umgebungsvariable (nur A–Z, a–z, 0–9 und „_“, "
                    "nicht mit einer Ziffer am Anfang)"));
    // The id goes into the script's comment line. A line break would end the comment there, and
    // the shell would run the rest as a command.
    LaunchPlan badProfile = scriptPlan("/opt/wine");
    badProfile.graphicsProfile.id = "standard\ntouch pwned";
    EXPECT_THAT([&] { badProfile.shellScript(); },
                ThrowsMessage<LaunchPlanner::PlanError>(
                    "Die Grafikprofil-ID „standard\ntouch pwned“ enthält einen Zeilenumbruch"));
}

// zsh runs the script against an engine whose wine prints its environment
// and arguments: both arrive exactly as planned, and nothing else runs.
TEST(LaunchPlanTest, ShellScriptRunsUnderZsh) {
    test::TempFolder folder;
    LaunchPlan plan = scriptPlan(folder / "Kaltris's Engines/wine-9");
    plan.environment["PATH"] = "/usr/bin:/bin";
    // Each item ends in a NUL because the values themselves contain line breaks, and one empty
    // item separates the variables from the arguments. Perl adds no variables of its own, while a
    // shell could add some, such as PWD.
    test::makeExecutable(test::writeFile(plan.engine.wine(), R"(#!/usr/bin/perl
print map { "$_=$ENV{$_}\0" } sort keys %ENV;
print "\0", map { "$_\0" } @ARGV;
)"));
    fs::path script = test::writeFile(folder / "launch.sh", plan.shellScript());
    test::makeExecutable(script);

    // HOME is given to the script but is not in the plan. It would show up in the output if "env
    // -i" were missing.
    auto result = ProcessRunner().run(script, {}, {{"PATH", "/usr/bin:/bin"}, {"HOME", folder.path().string()}},
                                      {.workingDirectory = folder.path(), .timeout = std::chrono::seconds(30)});
    ASSERT_EQ(result.status, 0) << result.output;
    std::string expected;
    // The map's order and Perl's sort both go by bytes, so the two lists line up.
    for (const auto& [key, value] : plan.environment)
        expected += key + "=" + value + '\0';
    expected += '\0';
    for (const std::string& word : plan.storeCommand)
        expected += word + '\0';
    EXPECT_EQ(result.output, expected);
    // A command that slipped out of its quotes would have created "pwned" here, in the script's
    // working directory.
    EXPECT_EQ(test::names(folder.path()), (std::vector<std::string>{"Kaltris's Engines", "launch.sh"}));
}

}  // namespace
}  // namespace klt
