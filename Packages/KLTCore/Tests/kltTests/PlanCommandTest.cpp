// klt plan against the stand-in engine: the summary, the script and the failures.
#include "kltTests/GameCommandTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace klt {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The fixture changes the recipe in its constructor, so a test body can still add to it before it
// runs klt.
struct PlanCommandTest : test::GameCommandTest {
    PlanCommandTest() {
        // A registry name outside ASCII: the file holds it in Windows-1252, the terminal gets UTF-8.
        recipe.store.executable = "Grüße.exe";
        // The tests that pass no --preset expect native, and the one that passes --preset small
        // expects small. Both come out as 1920×1080 in the summary.
        recipe.displayPresets = {{.id = "native", .resolution = "native"}, {.id = "small", .resolution = "points"}};
    }
};

TEST_F(PlanCommandTest, SummaryListsGameRuntimeCommandSortedEnvironmentAndRegistry) {
    // Plan only names these actions: the last line of the summary lists their kinds in this order,
    // "text.replace, copy".
    recipe.preLaunch = {{Action{Action::TextReplace{.file = "${prefix}/a.txt", .regex = "a", .replacement = "b"}},
                         Action{Action::Copy{.from = "${prefix}/a.txt", .to = "${prefix}/b.txt"}}}};
    const test::KltResult result = klt({"plan", "ember", "--preset", "small"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::string& out = result.output;
    EXPECT_THAT(out, StartsWith("Spiel:      Ember (ember v1)\n"
                                "Laufzeit:   " +
                                (layout.root() / "runtime/wine-9").string() +
                                "\n"
                                "Profil:     std   Anzeige: small 1920×1080\n"
                                "Befehl:     wine C:\\Program Files (x86)\\Steam\\steam.exe -silent -applaunch 1234\n"
                                "Umgebung:\n"));
    // The heading and its newline are 10 bytes, so from lies at the start of the first variable's
    // line.
    const size_t from = out.find("Umgebung:\n") + 10;
    const size_t to = out.find("Registry:\n");
    // This has to stop the test: with to at npos the loop below would go back to 0 after the last
    // newline and never end.
    ASSERT_NE(to, std::string::npos);
    std::vector<std::string> variables;
    // Each turn takes one line and steps past its newline. The last variable's line ends right
    // before "Registry:", so at then equals to.
    for (size_t at = from; at < to; at = out.find('\n', at) + 1)
        variables.push_back(out.substr(at, out.find('\n', at) - at));
    // Whole lines are compared, but each should have the same indent, so the variable names decide
    // the order.
    EXPECT_TRUE(std::ranges::is_sorted(variables)) << out;
    EXPECT_THAT(variables, ::testing::Contains("  WINEPREFIX=" + layout.prefix().string()));
    EXPECT_THAT(out, HasSubstr("Registry:\n  REGEDIT4\n  [HKEY_CURRENT_USER\\Software\\Wine\\Mac Driver]\n"));
    // In a registry file "=-" deletes the value. The name has to arrive here as UTF-8.
    EXPECT_THAT(out, HasSubstr("\n  \"Grüße.exe\"=-\n"));
    // Two newlines in a row would be a blank line, which the summary must not have, not even
    // inside the registry text.
    EXPECT_THAT(out, Not(HasSubstr("\n\n")));
    EXPECT_THAT(out, EndsWith("\nVor dem Start: text.replace, copy\n"));
}

// The list of kinds is empty here, but the space after the colon stays.
TEST_F(PlanCommandTest, WithoutPreLaunchActionsTheLastLineEndsAfterTheColon) {
    const test::KltResult result = klt({"plan", "ember"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("Anzeige: native 1920×1080\n"));
    EXPECT_THAT(result.output, EndsWith("\"Enable SDL\"=dword:00000000\nVor dem Start: \n"));
}

// The option may stand before the game's id. "env -i" drops the inherited environment, so wine
// gets just the variables the script lists, and the single quotes keep the shell from reading the
// backslashes, spaces and parentheses of the Windows path.
TEST_F(PlanCommandTest, ShellScriptIsPrintedAsItStands) {
    const test::KltResult result = klt({"plan", "--sh", "ember"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, StartsWith("#!/bin/zsh\n# Erzeugt von klt plan – ember, Profil std, Preset native\n"
                                          "env -i \\\n"));
    EXPECT_THAT(result.output, HasSubstr("\n  WINEPREFIX=" + layout.prefix().string() + " \\\n"));
    EXPECT_THAT(result.output, EndsWith("/runtime/wine-9/bin/wine 'C:\\Program Files (x86)\\Steam\\steam.exe' -silent "
                                        "-applaunch 1234\n"));
}

TEST_F(PlanCommandTest, FailuresNameTheCause) {
    // The folder exists but holds no engine, so the second case fails on the engine and not on the
    // data root.
    fs::create_directories(temp / "empty");
    const struct {
        std::map<std::string, std::string> environment;
        std::string errors;
    } cases[] = {
        {{{"DISPLAY", ""}}, "Fehler: Kein Bildschirm gefunden\n"},
        {{{"KLT_DATA_ROOT", (temp / "empty").string()}},
         "Fehler: Engine wine@9 ist nicht installiert (" + (temp / "empty/Engines/wine@9").string() + ")\n"},
    };
    for (const auto& c : cases) {
        const test::KltResult result = klt({"plan", "ember"}, c.environment);
        EXPECT_EQ(result.status, 1);
        // A failure must leave the output empty: no part of the summary may come before the error.
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, c.errors);
    }
}

}  // namespace
}  // namespace klt
