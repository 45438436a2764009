// klt wine against the stand-in engine.
#include "kltTests/GameCommandTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using WineCommandTest = test::GameCommandTest;

// Wine's status is reported, never taken as the command's; the arguments after "--" reach Wine unchanged.
TEST_F(WineCommandTest, RunsTheArgumentsInThePrefixAndReportsWinesStatus) {
    fs::create_directories(layout.driveC());
    const std::string logLine = " – Ausgabe in " + layout.logs().string() + "/wine-manual.log\n";
    const struct {
        std::vector<std::string> arguments;
        std::string output;
        std::string call;
    } cases[] = {
        {{"wine", "ember", "--", "--profile", "x", "a b"}, "Status 0" + logLine, "wine --profile x a b"},
        {{"wine", "ember", "--", "fail.exe"}, "Status 3" + logLine, "wine fail.exe"},
    };
    for (const auto& c : cases) {
        fs::remove(temp / "calls");
        const test::KltResult result = klt(c.arguments);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_THAT(calls(), ElementsAre(c.call));
        EXPECT_THAT(test::readFile(layout.logs() / "wine-manual.log"), HasSubstr("/bin/wine " + c.call.substr(5)));
    }
}

// Without drive_c Wine would only report the missing working folder as a missing program.
TEST_F(WineCommandTest, BeforeSetupPointsToSetup) {
    const test::KltResult result = klt({"wine", "ember", "--", "winecfg"});
    EXPECT_EQ(result.errors, "Fehler: Der Wine-Prefix von Ember ist noch nicht eingerichtet (" +
                                 layout.driveC().string() + " fehlt) – zuerst: klt setup ember\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(calls(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace klt
