// klt ps and stop against real Wine processes in a prefix of the test's own.
#include "Platform/ChildProcess.h"
#include "Platform/ProcessList.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "Support/Shell.h"
#include "Support/WineHarness.h"
#include "kltTests/GameCommandTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::Each;
using ::testing::MatchesRegex;

// One minute outlasts the wait of up to 30 s for the process to show up, and a sleeper that
// escapes the clean-up still ends by itself.
constexpr const char* sleeperSource = R"(
#include <windows.h>
int main(void) { Sleep(60000); return 0; }
)";

// The game's container holds a copy of the harness's prefix, and its data
// root the harness's engine.
struct PrefixProcessWineTest : test::GameCommandTest {
    // The harness is shared, so the test works on copies of its prefix and engine and leaves the
    // originals as they are.
    test::WineHarness& harness() const { return test::WineHarness::shared(); }

    void SetUp() override {
        harness().copyPrefix(layout.root());
        // The engine folder has to go first: cp would otherwise put the copy inside the existing
        // folder instead of in its place.
        fs::remove_all(data.engines() / "wine@9");
        test::shell("cp -a " + test::quoted(harness().engine()) + " " + test::quoted(data.engines() / "wine@9"));
    }
    // Whatever a failed stop left running.
    void TearDown() override {
        for (const ProcessScanner::Info& process : ProcessScanner::processes(layout.prefix()))
            ProcessList::kill(process.pid);
    }

    // Gives klt the harness's display, since real Wine processes run here.
    test::KltResult kltWithWine(const std::vector<std::string>& arguments) {
        return klt(arguments, {{"DISPLAY", harness().display()}});
    }

    // Splits at newlines without an empty entry after the last one; an empty text gives no lines.
    // The text must end with a newline, or find gives npos and at starts over at 0.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
            result.push_back(text.substr(at, text.find('\n', at) - at));
        return result;
    }
};

TEST_F(PrefixProcessWineTest, PsListsThePrefixsProcessesAndStopEndsThem) {
    // This is the file that C:\Games\Sleeper\sleeper.exe names inside the prefix.
    const fs::path sleeper = layout.driveC() / "Games/Sleeper/sleeper.exe";
    fs::create_directories(sleeper.parent_path());
    fs::copy_file(harness().buildProgram("klt-ps-sleeper", sleeperSource), sleeper);
    // The path and the space are 29 characters, so the command has 229. The 120 that ps shows are
    // those 29 and 91 times x.
    const std::string command = "C:\\Games\\Sleeper\\sleeper.exe " + std::string(200, 'x');
    // Wine finds a prefix's server below TMPDIR: the game's processes run with the container's, as klt's do.
    std::map<std::string, std::string> environment = harness().environment(layout.prefix());
    environment["TMPDIR"] = layout.tmp().string();
    fs::create_directories(layout.tmp());
    ChildProcess game = ChildProcess::start({harness().wine(),
                                             {"C:\\Games\\Sleeper\\sleeper.exe", std::string(200, 'x')},
                                             environment,
                                             layout.driveC(),
                                             -1});
    std::vector<ProcessScanner::Info> found;
    // Wine needs time to start, so this looks every 100 ms for up to 30 s and stops at the first
    // hit.
    for (int i = 0; i < 300 && found.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        found = ProcessScanner::find("sleeper.exe", layout.prefix());
    }
    // Later lines use found.front(), so the test cannot go on with an empty list.
    ASSERT_EQ(found.size(), 1u);

    const test::KltResult listed = kltWithWine({"ps", "ember"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.errors, "");
    const std::vector<std::string> shown = lines(listed.output);
    // A line holds the PID, the program and the command, parted by tabs, with the command cut at
    // 120 characters.
    EXPECT_THAT(shown, Contains(std::to_string(found.front().pid) + "\tsleeper.exe\t" + command.substr(0, 120)));
    // Wine's own server has no Windows program.
    EXPECT_THAT(shown, Contains(MatchesRegex("[0-9]+\t-\t.*wineserver.*")));
    // This holds for Wine's helper processes too: three fields, no further tab and no longer
    // command.
    EXPECT_THAT(shown, Each(MatchesRegex("[0-9]+\t[^\t]+\t[^\t]{0,120}")));

    const test::KltResult stopped = kltWithWine({"stop", "ember"});
    EXPECT_EQ(stopped.output, "Prefix beendet.\n");
    EXPECT_EQ(stopped.errors, "");
    EXPECT_EQ(stopped.status, 0);
    // A value means that the process ended before the deadline of ten seconds.
    EXPECT_TRUE(game.wait(std::chrono::steady_clock::now() + 10s, {}).has_value());
    // Other processes of the prefix may take a little longer to go, so the test gives them up to
    // 10 s before ps has to print nothing.
    for (int i = 0; i < 100 && !ProcessScanner::processes(layout.prefix()).empty(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(kltWithWine({"ps", "ember"}).output, "");
}

}  // namespace
}  // namespace klt
