/*
 * Moves and then uninstalls an installed game while a real process runs in its prefix, and checks
 * that no such process is left and where the files end up. The fixture builds the game on a copy
 * of the harness's prefix and puts a sleeping program in the launcher's place. Each operation ends
 * that program through the callbacks of realWine, and a process scan shows the result.
 */
#include "RuntimeKit/Sessions/GameRelocation.h"
#include "RuntimeKit/Sessions/GameUninstall.h"

#include "KLTFoundation/ProcessRunner.h"
#include "Platform/Files.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKitTests/Sessions/StoreGameFixtures.h"
#include "Support/WineHarness.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in launcher that lingers for a minute.
const char* const lingerSource = R"(
#include <windows.h>
int main(void) { Sleep(60000); return 0; }
)";

// A Battle.net game in a prefix of its own under real Wine, whose processes
// the session ends with the engine's wineserver.
struct GameRelocationWineTest : test::BattleNetGameTest {
    test::WineHarness& harness() const { return test::WineHarness::shared(); }

    void SetUp() override {
        harness().copyPrefix(layout.root());
        fs::remove(layout.prefix() / "dosdevices/d:");
        BattleNetGameTest::SetUp();
        plan.engine = EngineInstall{"wine@8", harness().engine()};
        plan.environment = harness().environment(layout.prefix());
        plan.workingDirectory = layout.driveC();
        // The sleeping program takes the launcher's file name, so the scan for Battle.net.exe
        // finds a process that does not end by itself during the test.
        fs::copy_file(harness().buildProgram("klt-linger", lingerSource),
                      layout.driveC() / "Program Files (x86)/Battle.net/Battle.net.exe",
                      fs::copy_options::overwrite_existing);
        install();
    }
    void TearDown() override {
        // After a finished uninstall the prefix is gone and nothing needs stopping; a test that
        // broke off earlier still has one.
        if (fs::exists(layout.prefix()))
            harness().stopPrefix(layout.prefix());
    }

    // The session's kill: the engine's "wineserver -k" for the prefix.
    SessionWine realWine() {
        return {[this] { return plan; },
                [this](std::stop_token stop) {
                    ProcessRunner().run(plan.engine.wineserver(), {"-k"}, plan.environment, {.timeout = 30s}, stop);
                }};
    }
    ChildProcess startLauncher() {
        fs::create_directories(layout.logs());
        ChildProcess launcher = ProcessRunner().spawn(plan.engine.wine(), {BattleNetAdapter::exe}, plan.environment,
                                                      layout.driveC(), layout.logs() / "battlenet.log");
        // Wine takes a while to bring the process up: up to 200 looks, 100 ms apart, give it about
        // 20 seconds.
        for (int i = 0; i < 200 && ProcessScanner::find("Battle.net.exe", layout.prefix()).empty(); ++i)
            std::this_thread::sleep_for(100ms);
        // ASSERT would return without a value, which a function that returns the launcher cannot
        // do.
        EXPECT_FALSE(ProcessScanner::find("Battle.net.exe", layout.prefix()).empty());
        return launcher;
    }
};

TEST_F(GameRelocationWineTest, MoveAndUninstallEndThePrefixsProcessesFirst) {
    ChildProcess launcher = startLauncher();
    GameRelocation(session, realWine()).moveGame(library, nullptr);
    EXPECT_TRUE(ProcessScanner::processes(layout.prefix()).empty());
    EXPECT_EQ(Files::linkTarget(gameDir()), copyOnLibrary());

    // The move ended the first launcher, so the uninstall needs a new one to end.
    ChildProcess again = startLauncher();
    GameUninstall(session, realWine()).uninstall(true);
    EXPECT_TRUE(ProcessScanner::processes(layout.prefix()).empty());
    EXPECT_FALSE(fs::exists(layout.root()));
    EXPECT_FALSE(fs::exists(copyOnLibrary()));
    EXPECT_TRUE(fs::exists(library.root()));
}

}  // namespace
}  // namespace klt
