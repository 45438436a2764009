/*
 * Tries out the Wine harness that other tests can build on: small Windows programs are compiled,
 * run in the shared prefix or in a copy of it, and looked up with ProcessScanner. The shared
 * prefix is used by several tests, so they stop only copies and end their own programs in the
 * shared one.
 */
#include "Support/WineHarness.h"

#include "KLTFoundation/ProcessRunner.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Windows program that sleeps for a minute.
fs::path sleeper(const test::WineHarness& wine) {
    // The minute is longer than the waits in these tests, and a program left over still ends by
    // itself.
    return wine.buildProgram("harness-sleeper", R"(
#include <windows.h>
int main(void) { Sleep(60000); return 0; }
)");
}

// Waits up to 30 s for the program to run in the prefix.
void waitUntilRunning(const std::string& exe, const fs::path& prefix) {
    // Returns without an error when the time is up, so callers check with ProcessScanner::find
    // afterwards.
    for (int i = 0; i < 300 && ProcessScanner::find(exe, prefix).empty(); ++i)
        std::this_thread::sleep_for(100ms);
}

// The shared engine runs programs from outside /usr, and windows open on the harness's X server.
TEST(WineHarnessTest, RunsWindowProgramsFromTheTestEngine) {
    auto& wine = test::WineHarness::shared();
    EXPECT_TRUE(std::filesystem::is_regular_file(wine.engine() / "lib/wine/wine64"));
    EXPECT_TRUE(std::filesystem::is_symlink(wine.engine() / "lib/x86_64-linux-gnu/wine"));
    EXPECT_TRUE(std::filesystem::is_directory(wine.driveC() / "users/crossover"));
    // rfind with position 0 tests for a prefix: the display name has to begin with a colon, which
    // means no host name.
    EXPECT_EQ(wine.display().rfind(":", 0), 0u);

    // CreateWindowExA returns null when no window can be opened, so the exit status and the
    // printed word both show whether the display works. The function lives in user32, hence the
    // extra linker flag.
    fs::path program = wine.buildProgram("harness-window", R"(
#include <windows.h>
#include <stdio.h>
int main(void) {
    HWND window = CreateWindowExA(0, "STATIC", "Probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0, 0);
    printf("%s\n", window ? "Fenster" : "kein Fenster");
    return window ? 0 : 1;
}
)",
                                         {"-luser32"});
    test::TempFolder folder;
    auto result = ProcessRunner().run(wine.wine(), {wine.windowsPath(wine.install(program, "harness/window.exe"))},
                                      wine.environment(), {.timeout = std::chrono::seconds(60)});
    EXPECT_EQ(result.status, 0) << result.output;
    // Compares the beginning only, as a line end follows the word.
    EXPECT_EQ(result.output.rfind("Fenster", 0), 0u) << result.output;
}

// Stopping a copied prefix ends its programs only; the shared prefix keeps running.
TEST(WineHarnessTest, CopiedPrefixesStopOnTheirOwn) {
    auto& wine = test::WineHarness::shared();
    fs::path program = sleeper(wine);
    test::TempFolder folder;
    fs::path prefix = wine.copyPrefix(folder / "Games/copy");
    // Declared after folder, so it is destroyed first, while the prefix still exists.
    test::PrefixStop stop(wine, prefix);
    EXPECT_TRUE(fs::is_regular_file(prefix / "system.reg"));
    fs::copy_file(program, prefix / "drive_c/copy-sleeper.exe");
    // The two copies have different names, so a search for one cannot find the other.
    fs::path shared = wine.install(program, "harness/shared-sleeper.exe");

    ProcessRunner runner;
    ChildProcess inCopy =
        runner.spawn(wine.wine(), {"C:\\copy-sleeper.exe"}, wine.environment(prefix), {}, folder / "copy.log");
    ChildProcess inShared =
        runner.spawn(wine.wine(), {wine.windowsPath(shared)}, wine.environment(), {}, folder / "shared.log");
    waitUntilRunning("copy-sleeper.exe", prefix);
    EXPECT_EQ(ProcessScanner::find("copy-sleeper.exe", prefix).size(), 1u);
    EXPECT_TRUE(ProcessScanner::find("shared-sleeper.exe", prefix).empty());

    wine.stopPrefix(prefix);
    // At most 30 s of waiting for the start and 10 s here stay below the program's 60 s, so its
    // end comes from the stop and not from the sleep running out.
    EXPECT_TRUE(inCopy.wait(ChildProcess::Clock::now() + 10s, {}).has_value());
    EXPECT_TRUE(ProcessScanner::processes(prefix).empty());
    EXPECT_TRUE(inShared.isRunning());
    // The stop has left this program running, so the test ends it itself.
    inShared.kill();
    inShared.wait();
}

// A launch gives Wine the container's "tmp" folder as TMPDIR, so the prefix's
// server keeps its socket there; the stop still finds and ends everything.
TEST(WineHarnessTest, AStopEndsAPrefixStartedWithTheContainersTmp) {
    auto& wine = test::WineHarness::shared();
    fs::path program = sleeper(wine);
    test::TempFolder folder;
    fs::path prefix = wine.copyPrefix(folder / "Games/launched");
    fs::copy_file(program, prefix / "drive_c/launched-sleeper.exe");
    // The folder has to exist before Wine starts with it as TMPDIR.
    fs::create_directories(folder / "Games/launched/tmp");
    auto environment = wine.environment(prefix);
    environment["TMPDIR"] = (folder / "Games/launched/tmp").string();
    ChildProcess game =
        ProcessRunner().spawn(wine.wine(), {"C:\\launched-sleeper.exe"}, environment, {}, folder / "launched.log");
    waitUntilRunning("launched-sleeper.exe", prefix);
    // Without a running program the empty list after the stop would prove nothing, so the test
    // ends here if it is missing.
    ASSERT_EQ(ProcessScanner::find("launched-sleeper.exe", prefix).size(), 1u);

    wine.stopPrefix(prefix);
    EXPECT_TRUE(ProcessScanner::processes(prefix).empty());
    EXPECT_TRUE(game.wait(ChildProcess::Clock::now() + 10s, {}).has_value());
}

}  // namespace
}  // namespace klt
