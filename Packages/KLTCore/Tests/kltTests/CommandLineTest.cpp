/*
 * Feeds argument lists to CommandLine::parse and compares the fields of the result with a table,
 * in which a row names just what its arguments change. A second test takes a command's own options
 * out of the words the parse left over; flag and option remove what they find, so args shrinks
 * with each successful call.
 */
#include "klt/CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using Args = std::vector<std::string>;

// What a case expects besides the remaining arguments; unnamed fields keep their defaults.
struct Expected {
    Args args;
    Args passthrough{};
    LaunchOptions options{};
    // Also the result for a value that is no plain number: "abc", "+-4" and "5s" are consumed with
    // --interval but leave 30.
    double interval = 30;
    bool keepSteam = false;
    bool asShell = false;
    bool toExternal = false;
    std::optional<std::string> moveTarget{};
    bool withContainer = false;
};

// A value option takes the next word whatever it looks like, and stays an ordinary argument when
// it comes last. Flags are taken out first: in "--to --sh game" --sh goes, then --to gets "game".
// A flag is removed once, so a second --hud remains.
TEST(CommandLineTest, OptionsAndFlagsByTheirRules) {
    const struct {
        Args arguments;
        Expected expected;
    } cases[] = {
        {{"game", "--profile"}, {.args = {"game", "--profile"}}},
        {{"--profile", "game"}, {.args = {}, .options = {.graphicsProfileID = "game"}}},
        {{"--hud", "--hud", "game"}, {.args = {"--hud", "game"}, .options = {.metalHUD = true}}},
        {{"game", "--", "--profile", "p"}, {.args = {"game"}, .passthrough = {"--profile", "p"}}},
        {{"game", "--interval", "abc"}, {.args = {"game"}}},
        {{"game", "--interval"}, {.args = {"game", "--interval"}}},
        {{"game", "--interval", "2.5"}, {.args = {"game"}, .interval = 2.5}},
        {{"game", "--interval", "+4"}, {.args = {"game"}, .interval = 4}},
        {{"game", "--interval", "+-4"}, {.args = {"game"}}},
        {{"game", "--interval", "5s"}, {.args = {"game"}}},
        {{"--to", "--sh", "game"}, {.args = {}, .asShell = true, .moveTarget = "game"}},
        {{"--profile", "--preset", "x"}, {.args = {"x"}, .options = {.graphicsProfileID = "--preset"}}},
        {{"--preset", "native", "game", "--debug", "+loaddll", "--profile", "dx11"},
         {.args = {"game"},
          .options = {.graphicsProfileID = "dx11", .displayPresetID = "native", .wineDebug = "+loaddll"}}},
        {{"game", "--keep-steam", "--sh", "--extern", "--container", "--to", "mac", "x"},
         {.args = {"game", "x"},
          .keepSteam = true,
          .asShell = true,
          .toExternal = true,
          .moveTarget = "mac",
          .withContainer = true}},
        {{"a", "--", "b", "--", "c"}, {.args = {"a"}, .passthrough = {"b", "--", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = CommandLine::parse(c.arguments);
        const Expected& expected = c.expected;
        EXPECT_EQ(line.args, expected.args);
        EXPECT_EQ(line.passthrough, expected.passthrough);
        // Only the first "--" splits: "a -- b -- c" gives b, --, c in both fields.
        EXPECT_EQ(line.wineArgs, expected.passthrough);
        EXPECT_EQ(line.options, expected.options);
        // Both sides of the comparison above share the defaults of LaunchOptions, so a changed
        // default would pass there; this pins the value.
        EXPECT_EQ(line.options.windowsUser, "crossover");
        EXPECT_EQ(line.interval, expected.interval);
        EXPECT_EQ(line.keepSteam, expected.keepSteam);
        EXPECT_EQ(line.asShell, expected.asShell);
        EXPECT_EQ(line.toExternal, expected.toExternal);
        EXPECT_EQ(line.moveTarget, expected.moveTarget);
        EXPECT_EQ(line.withContainer, expected.withContainer);
    }
}

TEST(CommandLineTest, ACommandsOwnOptionsComeFromWhatIsLeft) {
    // One of the two equal words serves as the flag, the other as the value of --from, so the
    // second flag call finds nothing.
    CommandLine line = CommandLine::parse({"game", "--from", "--accept-licenses", "--accept-licenses"});
    EXPECT_TRUE(line.flag("--accept-licenses"));
    EXPECT_EQ(line.option("--from"), "--accept-licenses");
    EXPECT_EQ(line.args, Args{"game"});
    EXPECT_EQ(line.game(), "game");
    EXPECT_FALSE(line.flag("--accept-licenses"));
    EXPECT_EQ(CommandLine::parse({}).game(), std::nullopt);
}

}  // namespace
}  // namespace klt
