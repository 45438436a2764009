/*
 * Proves that the shared Wine engine is usable before other tests lean on it: its folders are in
 * place, and a Windows program can be built, installed into the prefix and run. The program opens
 * a window, so it also needs a working display.
 */
#include "Support/WineHarness.h"

#include "KLTFoundation/ProcessRunner.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

// The shared engine runs programs from outside /usr, and windows open on the harness's X server.
TEST(WineHarnessTest, RunsWindowProgramsFromTheTestEngine) {
    auto& wine = test::WineHarness::shared();
    EXPECT_TRUE(std::filesystem::is_regular_file(wine.engine() / "lib/wine/wine64"));
    EXPECT_TRUE(std::filesystem::is_symlink(wine.engine() / "lib/x86_64-linux-gnu/wine"));
    EXPECT_TRUE(std::filesystem::is_directory(wine.driveC() / "users/crossover"));
    // Searching backwards from position 0 can only match at the start, so this means "begins with
    // a colon".
    EXPECT_EQ(wine.display().rfind(":", 0), 0u);

    fs::path program = wine.buildProgram("harness-window", R"(
#include <windows.h>
#include <stdio.h>
int main(void) {
    HWND window = CreateWindowExA(0, "STATIC", "Probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0, 0);
    printf("%s\n", window ? "Fenster" : "kein Fenster");
    return window ? 0 : 1;
}
)", {"-luser32"});
    test::TempFolder folder;
    auto result = ProcessRunner().run(wine.wine(), {wine.windowsPath(wine.install(program, "harness/window.exe"))},
                                      wine.environment(), {}, {}, 60.0);
    EXPECT_EQ(result.status, 0) << result.output;
    // A plain search would also accept "kein Fenster"; only the start tells the two apart.
    EXPECT_EQ(result.output.rfind("Fenster", 0), 0u) << result.output;
}

}  // namespace
}  // namespace klt
