// The move command's progress lines and target, and the process lines of ps, from given values.
#include "klt/MoveCommand.h"
#include "klt/PrefixProcessCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

namespace klt {
namespace {

using ::testing::ThrowsMessage;

TEST(MoveCommandTest, TickerPrintsEachFivePercentStepOnce) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    constexpr int64_t total = 10'000'000'000;
    MoveCommand::Ticker ticker;
    const struct {
        MoveProgress progress;
        double seconds;
        std::optional<std::string> line;
    } cases[] = {
        {{0, total}, 0, "    0 %  0 MB/s"},
        {{total / 100, total}, 1, std::nullopt},  // still step 0
        {{total / 20, total}, 2, "    5 %  250 MB/s"},
        {{total * 7 / 100, total}, 3, std::nullopt},
        {{total * 333 / 1000, total}, 10, "   33 %  333 MB/s"},  // the exact share, not the step
        {{total * 2, total}, 20, "  100 %  1000 MB/s"},  // capped at 1
        {{total, total}, 21, std::nullopt},
        {{-5, total}, 0.01, "    0 %  -0 MB/s"},  // a negative share is step 0; the rate counts at least 0.1 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress.copied);
        EXPECT_EQ(ticker.line(c.progress, c.seconds), c.line);
    }
    std::setlocale(LC_ALL, "C");

    // Ten gigabytes reported every megabyte give steps 0 to 20: 21 lines.
    MoveCommand::Ticker counted;
    int lines = 0;
    for (int64_t copied = 0; copied <= total; copied += 1'000'000)
        lines += counted.line({copied, total}, 1).has_value();
    EXPECT_EQ(lines, 21);

    // An empty move is complete: 100 %, once.
    MoveCommand::Ticker empty;
    EXPECT_EQ(empty.line({0, 0}, 1), "  100 %  0 MB/s");
    EXPECT_EQ(empty.line({0, 0}, 2), std::nullopt);
}

TEST(MoveCommandTest, TargetByIdNameOrMac) {
    const ExternalLibrary first{"ext-1", "T7", "/media/t7/Kaltris", std::nullopt, "d"};
    const ExternalLibrary second{"ext-2", "ext-1", "/media/two/Kaltris", std::nullopt, "e"};
    const std::vector<ExternalLibrary> both{first, second};
    EXPECT_EQ(MoveCommand::target(both, std::nullopt), first);
    EXPECT_EQ(MoveCommand::target({}, std::nullopt), std::nullopt);
    EXPECT_EQ(MoveCommand::target(both, "mac"), std::nullopt);
    EXPECT_EQ(MoveCommand::target(both, "T7"), first);
    EXPECT_EQ(MoveCommand::target(both, "ext-2"), second);
    // Each library is asked for its id, then its name, in list order.
    EXPECT_EQ(MoveCommand::target({second, first}, "ext-1"), second);
    EXPECT_THAT([&] { MoveCommand::target(both, "Mac"); },
                ThrowsMessage<GameSession::SessionError>("Speicherort „Mac“ unbekannt (klt library list)"));
}

TEST(PrefixProcessCommandsTest, LineCutsTheArgumentsAtTheirHundredAndTwentiethCharacter) {
    const std::string umlauts = [] {
        std::string text;
        for (int i = 0; i < 130; ++i)
            text += "ä";
        return text;
    }();
    std::string cut;
    for (int i = 0; i < 107; ++i)
        cut += "ä";
    EXPECT_EQ(PrefixProcessCommands::line({.pid = 42, .arguments = {"C:\\Spiel.exe", umlauts}, .environment = {}}),
              "42\tSpiel.exe\tC:\\Spiel.exe " + cut);
    EXPECT_EQ(PrefixProcessCommands::line({.pid = 7, .arguments = {"/usr/bin/wineserver", "-p"}, .environment = {}}),
              "7\t-\t/usr/bin/wineserver -p");
    EXPECT_EQ(PrefixProcessCommands::line({.pid = 8, .arguments = {}, .environment = {}}), "8\t-\t");
}

}  // namespace
}  // namespace klt
