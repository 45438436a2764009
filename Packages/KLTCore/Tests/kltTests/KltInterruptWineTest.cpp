// Ctrl+C and SIGTERM sent to klt's process group, as a terminal does, while
// a command runs real Wine: the command stops, ends what it started in the
// prefix and says so; a launch whose output reader went away still shuts
// down cleanly.
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "Support/Shell.h"
#include "kltTests/KltWineTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::KltProcess;
using test::KltResult;
using ::testing::IsEmpty;

// Runs until Ctrl+C reaches it as a console event, then leaves a mark.
const std::string endlessGameSource = R"(#include <windows.h>
static BOOL WINAPI onControl(DWORD event) {
    HANDLE mark = CreateFileA("C:\\Game\\interrupted", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    CloseHandle(mark);
    ExitProcess(event == CTRL_C_EVENT ? 2 : 3);
    return TRUE;
}
int main(void) {
    SetConsoleCtrlHandler(onControl, TRUE);
    CloseHandle(CreateFileA("C:\\Game\\listening", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
    for (;;) Sleep(1000);
}
)";

class KltInterruptWineTest : public test::KltWineTest {
protected:
    KltInterruptWineTest() : KltWineTest("klt-interrupt") {}

    void SetUp() override { install(endlessGameSource); }

    // klt's own stop finds the server that the game's environment (its TMPDIR) started.
    void TearDown() override {
        if (fs::exists(work / "recipe.json"))
            start({"stop", "recipe.json"})->wait();
        KltWineTest::TearDown();
    }

    // The Windows programs still running in the prefix, for readable failures.
    std::vector<std::string> running() const {
        std::vector<std::string> names;
        for (const ProcessScanner::Info& process : ProcessScanner::processes(layout.prefix()))
            names.push_back(process.windowsExe().value_or(process.arguments.empty() ? "?" : process.arguments[0]));
        return names;
    }

    static bool appears(const fs::path& file) {
        for (const auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(50ms))
            if (fs::exists(file))
                return true;
        return false;
    }

    // Waits until the game runs in the prefix.
    bool gameRuns() const {
        for (const auto deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(100ms))
            if (!ProcessScanner::find("game.exe", layout.prefix()).empty())
                return true;
        return false;
    }
};

// `klt launch … | tee log`, then Ctrl+C: tee is gone before klt's next line.
TEST_F(KltInterruptWineTest, LaunchWhoseReaderExitedShutsDownAsWithoutAPipe) {
    writeRecipe({});
    const auto klt = start({"launch", "recipe.json", "--interval", "1"}, KltProcess::Output::pipe);
    ASSERT_TRUE(klt->readUntil("• gameRunning")) << klt->output();
    klt->closeOutput();
    std::this_thread::sleep_for(1500ms);  // a sample line meets the closed pipe
    EXPECT_EQ(::kill(-klt->pid(), SIGINT), 0);
    const KltResult result = klt->wait();

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_THAT(running(), IsEmpty());
}

// The run step's program and the Wine server and services that setup started
// are ended; the step stays undone.
TEST_F(KltInterruptWineTest, SigtermStopsSetupAndEndsItsWineProcesses) {
    writeRecipe({.extra = R"(,"setup":[{"op":"run","exe":"C:\\Game\\game.exe"}])"});
    const auto klt = start({"setup", "recipe.json"});
    ASSERT_TRUE(gameRuns()) << klt->output();
    EXPECT_EQ(::kill(-klt->pid(), SIGTERM), 0);
    const KltResult result = klt->wait();

    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.errors, "Abgebrochen.\n");
    EXPECT_THAT(result.output, ::testing::HasSubstr("  [1/1] run …\n"));
    EXPECT_THAT(result.output, ::testing::Not(::testing::HasSubstr("Fertig.")));
    EXPECT_THAT(running(), IsEmpty());
}

// The program gets the signal itself (Wine turns SIGINT into a console
// Ctrl+C); then the rest of what it started in the prefix is ended.
TEST_F(KltInterruptWineTest, CtrlCIsPassedOnToTheWineProgram) {
    writeRecipe({});
    fs::create_directories(layout.tmp());  // as setup leaves the container
    const auto klt = start({"wine", "recipe.json", "--", "C:\\Game\\game.exe"});
    ASSERT_TRUE(gameRuns()) << klt->output() << test::readFile(layout.logs() / "wine-manual.log");
    // A Ctrl+C before the game's handler is in place would end it without the mark.
    ASSERT_TRUE(appears(layout.driveC() / "Game/listening"));
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(::kill(-klt->pid(), SIGINT), 0);
    const KltResult result = klt->wait();

    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.errors, "Abgebrochen.\n");
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(fs::exists(layout.driveC() / "Game/interrupted"));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
    EXPECT_THAT(running(), IsEmpty());
}

}  // namespace
}  // namespace klt
