// The lines of the check, displays, library and launch commands from given figures.
#include "klt/CheckCommand.h"
#include "klt/DisplaysCommand.h"
#include "klt/LaunchCommand.h"
#include "klt/LibraryCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

namespace klt {
namespace {

using ::testing::ElementsAre;

// Eleven lines are the memory line, eight of the twelve consumers and two warnings. 31.6 is shown
// as 32, and 2.25, an exact tie in binary, goes to the even digit: 2.2. The unset freePercent
// becomes "?".
TEST(CheckCommandTest, FiguresEightConsumersAndTheWarnings) {
    SystemCheck::Report report{.memory = {.physicalGB = 31.6, .swapUsedGB = 2.25, .swapTotalGB = 4}};
    // Footprints fall from 20.0 to 9.0, so the eighth and last one shown is p7 with 13.0.
    for (int i = 0; i < 12; ++i)
        report.bigConsumers.push_back({.pid = 100 + i, .name = "p" + std::to_string(i), .footprintGB = 20.0 - i});
    report.warnings = {"Eins.", "Zwei."};
    const std::vector<std::string> lines = CheckCommand::lines(report);
    // Stops here on a wrong count, as the indexing below would run past the end.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Speicher 32 GB, frei laut Linux ? %, Swap 2.2/4.0 GB");
    EXPECT_EQ(lines[1], "    20.0 GB  p0");
    EXPECT_EQ(lines[8], "    13.0 GB  p7");
    EXPECT_EQ(lines[9], "⚠︎ Eins.");
    EXPECT_EQ(lines[10], "⚠︎ Zwei.");
}

// A German locale would write 0,5 for 0.5; the expected lines keep the point.
TEST(CheckCommandTest, WithoutWarningsNumbersIgnoreTheLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    SystemCheck::Report report{.memory = {.physicalGB = 16, .swapUsedGB = 0.5, .swapTotalGB = 1, .freePercent = 42}};
    report.bigConsumers = {{.pid = 1, .name = "Groß", .footprintGB = 1234.56}};
    const std::vector<std::string> lines = CheckCommand::lines(report);
    // Reset before the check, so that the tests after this one run in the C locale whatever its
    // result.
    std::setlocale(LC_ALL, "C");
    EXPECT_THAT(lines, ElementsAre("Speicher 16 GB, frei laut Linux 42 %, Swap 0.5/1.0 GB", "  1234.6 GB  Groß",
                                   "✓ Keine Warnungen"));
}

// The refresh rate is cut, not rounded: 59.94 gives 59 Hz.
TEST(DisplaysCommandTest, MainDisplayWithTheBulletOthersWithABlank) {
    EXPECT_EQ(DisplaysCommand::line({1, true, 1512, 982, 3024, 1964, 120}),
              "• Display 1: 1512×982 Punkte, 3024×1964 Pixel, 120 Hz");
    EXPECT_EQ(DisplaysCommand::line({4242, false, 1920, 1080, 1920, 1080, 59.94}),
              "  Display 4242: 1920×1080 Punkte, 1920×1080 Pixel, 59 Hz");
}

// A gigabyte is 10^9 bytes here and the figure is rounded: 1,600,000,000 gives 2. No value for the
// free space means the drive is not attached.
TEST(LibraryCommandTest, FreeSpaceInDecimalGigabytesOrNotAttached) {
    const ExternalLibrary library{"ext-1a2b3c4d", "SSD", "/media/ssd/Kaltris", std::nullopt, "d"};
    EXPECT_EQ(LibraryCommand::listLine(library, 512'000'000'000),
              "ext-1a2b3c4d  SSD  /media/ssd/Kaltris  (D:\\SteamLibrary, 512 GB frei)");
    EXPECT_EQ(LibraryCommand::listLine(library, 1'600'000'000),
              "ext-1a2b3c4d  SSD  /media/ssd/Kaltris  (D:\\SteamLibrary, 2 GB frei)");
    EXPECT_EQ(LibraryCommand::listLine(library, std::nullopt),
              "ext-1a2b3c4d  SSD  /media/ssd/Kaltris  (D:\\SteamLibrary, nicht angesteckt)");
}

SessionMonitor::Sample sample(int64_t minute, double footprintMB, double cpuPercent,
                              std::map<std::string, int64_t> logHits = {}) {
    SessionMonitor::Sample sample;
    sample.minute = minute;
    sample.footprintMB = footprintMB;
    sample.cpuPercent = cpuPercent;
    sample.logHits = std::move(logHits);
    return sample;
}

// Whole "name=count" texts are sorted, not names: "a2=10" comes before "a=9" because '2' sorts
// before '='. Hits of zero are listed too. Ties go to the even number, 12.5 to 12 and 1234567.5 to
// 1234568, and a minute of four digits widens its column.
TEST(LaunchCommandTest, SampleLinesEndWithTheLogHitsSortedAsTexts) {
    EXPECT_EQ(LaunchCommand::sampleLine(sample(3, 512.4, 12.5)), "  min   3     512 MB  CPU   12 %  ");
    EXPECT_EQ(LaunchCommand::sampleLine(sample(1234, 1234567.5, 312.7, {{"stutter", 2}, {"error", 1}})),
              "  min 1234  1234568 MB  CPU  313 %  error=1 stutter=2");
    EXPECT_EQ(LaunchCommand::sampleLine(sample(0, 0, 0, {{"b", 0}, {"a2", 10}, {"a", 9}})),
              "  min   0       0 MB  CPU    0 %  a2=10 a=9 b=0");
}

}  // namespace
}  // namespace klt
