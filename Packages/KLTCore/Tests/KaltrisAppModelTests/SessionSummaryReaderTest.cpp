/*
 * Checks how measurement files are reduced to a SessionSummary. summarize works on the text alone
 * and is tested column by column. latestOnDisk goes through the folders below logs from the newest
 * name down, passes over those without a usable file and sums up the first that has one. The start
 * is taken from the folder's name if it has the launcher's form, otherwise from the file system.
 * The last test has SessionMonitor write the file, so that writer and reader must agree on the
 * format.
 */
#include "KaltrisApp/Model/SessionSummaryReader.h"

#include "Platform/Files.h"
#include "RuntimeKit/Sessions/Launcher.h"
#include "RuntimeKit/Sessions/SessionMonitor.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>

namespace klt {
namespace {

namespace fs = std::filesystem;

const std::string header = "zeit,minute,footprint_mb,cpu_pct,swapins,stutter\n";

// Minutes count from 0, so the summary of rows(n) has n - 1 minutes. Beyond ten rows the time in
// the first column would get three digits for the seconds.
std::string rows(int count) {
    std::string text = header;
    for (int row = 0; row < count; ++row)
        text += "12:00:0" + std::to_string(row) + "," + std::to_string(row) + ",100.5,50,0,0\n";
    return text;
}

TEST(SessionSummaryReaderTest, FiguresOfOneMeasurementText) {
    struct Case {
        const char* name;
        std::string metrics;
        int64_t minutes;
        double maxFootprintMB;
        double avgCPU;
        int64_t warnings;
    };
    // Columns are found by their header, and a missing one gives 0. The average covers only the
    // cells that can be used: 10 and inf and an empty cell make 10, not a third of it. In the
    // pattern case 100 and +250 count, while 99, 100.0, the empty cell and -300 do not, which
    // makes 2. The short row must be dropped whole, or its 900 would become the largest footprint.
    const Case cases[] = {
        {"plain rows", rows(3), 2, 100.5, 50, 0},
        {"minutes cut to a whole number", "minute,cpu_pct\n0,10\n1,20\n2.9,30\n", 2, 0, 20, 0},
        {"no minute column", "zeit,footprint_mb\n1,5\n2,7.5\n3,6\n", 0, 7.5, 0, 0},
        {"pattern cells: integers of at least 100 count, 100.0 does not, swapins never",
         "minute,swapins,stutter,crash\n1,500,100,99\n2,500,100.0,+250\n3,0,,-300\n", 3, 0, 0, 2},
        {"a row one field short counts for no column",
         "minute,footprint_mb,cpu_pct,stutter\n1,10,10,0\n2,20,20,0\n9,900,900\n3,30,30,100\n", 3, 30, 20, 1},
        {"cells that are no finite number are skipped", "minute,footprint_mb,cpu_pct\n1,abc,10\n2,nan,inf\n3,1e3,\n", 3,
         1000, 10, 0},
        {"empty lines and a last line without line feed", "minute,cpu_pct\n\n1,40\n\n\n2,60", 2, 0, 50, 0},
    };
    for (const Case& c : cases) {
        SessionSummary summary = SessionSummaryReader::summarize(c.metrics);
        EXPECT_EQ(summary.minutes, c.minutes) << c.name;
        EXPECT_DOUBLE_EQ(summary.maxFootprintMB, c.maxFootprintMB) << c.name;
        EXPECT_DOUBLE_EQ(summary.avgCPU, c.avgCPU) << c.name;
        EXPECT_EQ(summary.warnings, c.warnings) << c.name;
    }
}

TEST(SessionSummaryReaderTest, NewestUsableSessionFolder) {
    struct File {
        std::string path;  // below "logs"
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        std::optional<std::string> folder;  // the one summed up
        // Keeps its default in the cases without a folder, where it is not compared.
        int64_t minutes = 0;
    };
    // Two rows are too few and three are enough, so the first case goes back to the older folder.
    // Within one folder the longer file wins: six rows against three give 5 minutes. A file that
    // is not UTF-8 is passed over as a whole, even with eight good rows in front.
    const Case cases[] = {
        {"the newest has two rows, the older three",
         {{"session-2026-03-02-10-00-00/metrics.csv", rows(2)}, {"session-2026-03-01-10-00-00/metrics.csv", rows(3)}},
         "session-2026-03-01-10-00-00",
         2},
        {"names decide, newest first",
         {{"session-2026-03-01-10-00-00/metrics.csv", rows(3)}, {"session-2026-03-02-10-00-00/metrics.csv", rows(5)}},
         "session-2026-03-02-10-00-00",
         4},
        {"only a sample file", {{"session-2026-03-02-10-00-00/metrics-sample.csv", rows(9)}}, std::nullopt},
        {"the longer of two measurement files",
         {{"session-2026-03-02-10-00-00/metrics.csv", rows(3)}, {"session-2026-03-02-10-00-00/metrics-2.csv", rows(6)}},
         "session-2026-03-02-10-00-00",
         5},
        {"other names and text that is not UTF-8 are no measurements",
         {{"session-2026-03-03-10-00-00/wine.log", rows(9)},
          {"session-2026-03-03-10-00-00/metrics.txt", rows(9)},
          {"session-2026-03-02-10-00-00/metrics.csv", rows(8) + "\xff\xfe\n"},
          {"session-2026-03-01-10-00-00/metrics.csv", rows(4)},
          {"other-2026-03-04-10-00-00/metrics.csv", rows(9)}},
         "session-2026-03-01-10-00-00",
         3},
        {"a file named like a session", {{"session-2026-03-09", rows(9)}}, std::nullopt},
        {"no logs folder", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new container for each case, so that no session of an earlier case is found. The case
        // without files never gets a logs folder.
        test::TempFolder container;
        for (const File& file : c.files)
            test::writeFile(container / "logs" / file.path, file.text);
        // Taken after the files are written: a creation time cannot be later than this, and a
        // start set to now while reading cannot be earlier.
        Date written = Date::now();
        std::optional<SessionSummary> summary = SessionSummaryReader::latestOnDisk(GameLayout(container.path()));
        ASSERT_EQ(summary.has_value(), c.folder.has_value()) << c.name;
        if (!summary)
            continue;
        EXPECT_EQ(summary->folder, (container / "logs" / *c.folder).string()) << c.name;
        EXPECT_EQ(summary->minutes, c.minutes) << c.name;
        // The folder's creation time, made before the files were done; now
        // where the file system records none.
        if (Files::creationTime(summary->folder))
            EXPECT_LE(summary->start, written) << c.name;
        else
            EXPECT_GE(summary->start, written) << c.name;
        // Holds in both branches and rules out a start left at zero.
        EXPECT_GT(summary->start, written - Date::Span(60)) << c.name;
    }
}

// The start is the one the launcher put into the folder's name, the same at
// every read, whatever the file system records of the folder.
TEST(SessionSummaryReaderTest, TheStartComesFromTheFoldersName) {
    test::TempFolder container;
    const Date start{1'772'359'200};  // 2026-03-01T10:00:00Z
    const std::string name = Launcher::sessionFolderName(start);
    ASSERT_EQ(name, "session-2026-03-01T10-00-00Z");
    test::writeFile(container / "logs" / name / "metrics.csv", rows(3));
    std::optional<SessionSummary> summary = SessionSummaryReader::latestOnDisk(GameLayout(container.path()));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->start, start);
    EXPECT_EQ(Launcher::sessionFolderStart(name), start);
    EXPECT_EQ(Launcher::sessionFolderStart(name + "-12"), start);
    // A repeat number may follow the Z, as -12 does above, but not empty, with a leading zero or
    // with other characters. Colons, a missing Z, month 13 and another prefix are refused too.
    for (const char* other :
         {"session-2026-03-01T10-00-00", "session-2026-03-01T10:00:00Z", "session-2026-13-01T10-00-00Z",
          "run-2026-03-01T10-00-00Z", "session-2026-03-01T10-00-00Z-", "session-2026-03-01T10-00-00Z-02",
          "session-2026-03-01T10-00-00Z-2x", "session-2026-03-01T10-00-00Zx"})
        EXPECT_EQ(Launcher::sessionFolderStart(other), std::nullopt) << other;
}

// The file the launcher's monitor writes, read back as it is.
TEST(SessionSummaryReaderTest, SumsUpWhatTheSessionMonitorWrote) {
    test::TempFolder container;
    GameLayout layout(container.path());
    // Starts out empty, so that the lines the loop appends are the only hits.
    const fs::path log = test::writeFile(layout.logs() / "game.log", "");
    Recipe::Measurement measurement{"game.exe", (layout.logs() / "*.log").string(),
                                    std::vector<Recipe::Measurement::Pattern>{{"shader", "shader", 100}}};
    const fs::path session = layout.logs() / "session-2026-03-01-10-00-00";
    // Watches the test's own process, whose real footprint is not known beforehand; below it is
    // only checked to be above 0.
    SessionMonitor monitor(::getpid(), measurement, Variables{}, session / "metrics.csv", false);
    // Four samples give four rows, enough for the reader to accept the file. Only 150 and 100
    // reach the limit of 100, which makes 2 warnings. Running totals would be 3, 153, 252 and 352
    // and give 3, so a cell must hold just the hits since the last sample.
    for (int hits : {3, 150, 99, 100}) {
        std::ofstream out(log, std::ios::app);
        for (int hit = 0; hit < hits; ++hit)
            out << "shader\n";
        // Closing writes out the buffered lines; the sample that follows reads the file from disk.
        out.close();
        ASSERT_TRUE(monitor.sample());
    }
    std::optional<SessionSummary> summary = SessionSummaryReader::latestOnDisk(layout);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->folder, session.string());
    // The samples follow one another at once, so their minutes are cut to 0.
    EXPECT_EQ(summary->minutes, 0);
    EXPECT_GT(summary->maxFootprintMB, 0);
    EXPECT_EQ(summary->warnings, 2);
}

}  // namespace
}  // namespace klt
