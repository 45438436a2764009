// The app's actions against the built klt on the same game: while a klt holds
// the game ("klt wine … -- hold.exe" on a stand-in Wine that waits for the
// test), each action fails at once naming it, and the session layer is never
// asked; once klt has ended, the action runs. And the other way round.
#include "GameItemActionsFixture.h"

#include "KLTFoundation/JSONCoding.h"
#include "Platform/AppendFile.h"
#include "Platform/ChildProcess.h"
#include "Support/Xvfb.h"

#include <gmock/gmock.h>

#include <unistd.h>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const ExternalLibrary library{"ext-1", "T7", "/media/t7/Kaltris", std::nullopt, "d"};

// Both sides meet in one data root: the base fixture sets KLT_DATA_ROOT for this process, and
// startKlt() passes the same folder to the child. A test thus sees the app's item and a separate
// klt process compete for the same game.
class GameItemLockTest : public test::GameItemActionsFixture {
protected:
    void SetUp() override {
        // The recipe is written out after these changes, so klt reads the same game that the tests
        // pass to makeItem().
        game.graphicsProfiles = {{.id = "std"}};
        game.displayPresets = {{.id = "native", .resolution = "native"}};
        test::writeFile(folder / "recipe.json", JSONCoding::encode(game));
        // Called with hold.exe, the script leaves its PID as a sign that it runs, then sleeps
        // until `release` appears. It also ends when the temporary folder is gone, so an aborted
        // test leaves no endless loop. With other arguments it exits 0 at once.
        const std::string wine = "#!/bin/sh\nif [ \"$1\" = hold.exe ]; then echo $$ > '" +
                                 (folder / "hold.pid").string() + "'; while [ -d '" + folder.path().string() +
                                 "' ] && [ ! -e '" + (folder / "release").string() +
                                 "' ]; do sleep 0.05; done; fi\nexit 0\n";
        for (const char* program : {"wine", "wineserver"})
            test::makeExecutable(test::writeFile(folder / "data/Engines/wine@9/bin" / program, wine));
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "data/Games/sternenfall/prefix/drive_c");
        // Replaces the base fixture's launcher, which reports a failure when asked for, so that
        // play() gets a real one.
        services.makeLauncher = [](GameSession session) { return std::make_shared<Launcher>(std::move(session)); };
    }

    // Also runs after a failed assertion, when a klt may still be waiting. After a test that
    // released already, it only rewrites the file.
    void TearDown() override { release(); }

    // The child gets just this environment, with its home in the temporary folder. Its output goes
    // to klt.log, which the tests read for messages.
    ChildProcess startKlt(const std::vector<std::string>& arguments) {
        return ChildProcess::start({.executable = KLT_EXE_PATH,
                                    .arguments = arguments,
                                    .environment = {{"PATH", "/usr/bin:/bin"},
                                                    {"HOME", (folder / "home").string()},
                                                    {"KLT_DATA_ROOT", (folder / "data").string()},
                                                    {"DISPLAY", screen.display()}},
                                    .workingDirectory = folder.path(),
                                    .output = output.descriptor()});
    }

    // A klt that holds the game until release().
    void holdWithKlt() {
        // Polls up to 200 times 50 ms, so 10 s, and gives up early if klt has exited. Only once
        // hold.pid exists has klt got as far as running Wine, and only then does it surely hold
        // the game.
        klt = startKlt({"wine", (folder / "recipe.json").string(), "--", "hold.exe"});
        for (int wait = 0; wait < 200 && !fs::exists(folder / "hold.pid") && klt->isRunning(); ++wait)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(fs::exists(folder / "hold.pid"))
            << "klt did not reach Wine: " << test::readFile(folder / "klt.log");
    }

    void release() {
        // The file must exist before the wait below: klt waits for Wine, and Wine waits for this
        // file.
        test::writeFile(folder / "release", "");
        if (klt) {
            EXPECT_EQ(klt->wait(), 0);
            klt.reset();
        }
    }

    Recipe game = recipe();
    AppendFile output{folder / "klt.log"};
    test::Xvfb screen{"1280x800x24", folder / "xvfb.log"};
    // Declared last and so destroyed first, while the display and the log file that the process
    // uses still exist.
    std::optional<ChildProcess> klt;
};

TEST_F(GameItemLockTest, EveryActionFailsNamingTheKltThatHoldsTheGame) {
    holdWithKlt();
    // The message names the holder's command and PID; here that is klt's own PID, not the one the
    // script wrote to hold.pid.
    const std::string busy = "„Sternenfall“ ist gerade beschäftigt (wine, PID " + std::to_string(klt->pid()) +
                             ") – bitte warten, bis sie fertig ist.";
    // The same busy text becomes the phase for these four actions, while the log puts a prefix
    // before it that depends on the action.
    const struct {
        const char* name;
        std::function<void(GameItem&)> start;
        std::string logged;
    } actions[] = {
        {"setup", [](GameItem& item) { item.setup(std::nullopt); }, "Fehler: "},
        {"play", [](GameItem& item) { item.play(); }, "Fehler: "},
        {"move", [](GameItem& item) { item.move(library); }, "Fehler beim Verschieben: "},
        {"uninstall", [](GameItem& item) { item.uninstall(true); }, "Fehler beim Deinstallieren: "},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        // A new item per action keeps the log and phase of one from leaking into the next.
        makeItem(game);
        item->setPhase(GamePhase::Ready{});
        action.start(*item);
        waitUntilIdle();
        EXPECT_EQ(item->phase(), GameItem::Phase(GamePhase::Failed{busy}));
        EXPECT_EQ(item->logLines().back(), action.logged + busy);
    }
    makeItem(game);
    item->openStore();
    // Waits for the first log line instead of waitUntilIdle(), and then expects that line to be
    // the only one.
    ASSERT_TRUE(test::waitFor([&] { return !item->logLines().empty(); }));
    EXPECT_THAT(item->logLines(), ElementsAre("Fehler: " + busy));
    // The items share one recorder, so this covers all five attempts together.
    EXPECT_THAT(calls->all(), IsEmpty());

    // The same move goes through once klt has ended, which shows that the refusal came from the
    // held game and not from the setup.
    release();
    makeItem(game);
    item->setPhase(GamePhase::Ready{});
    item->move(library);
    waitUntilIdle();
    EXPECT_THAT(calls->all(), ElementsAre("move T7"));
}

TEST_F(GameItemLockTest, AKltFailsWhileAnAppActionHoldsTheGame) {
    auto gate = std::make_shared<test::Gate>();
    // Must be replaced before makeItem(), which hands the services to the item. Recording `moving`
    // ahead of the wait tells the test that the move is under way; the gate also gives way to a
    // stop request.
    services.moveGame = [calls = calls, gate](const GameSession&, const std::optional<ExternalLibrary>&,
                                              const MoveProgressCallback&, std::stop_token stop) {
        calls->add("moving");
        gate->wait(stop);
    };
    makeItem(game);
    item->setPhase(GamePhase::Ready{});
    item->move(library);
    ASSERT_TRUE(test::waitFor([&] { return calls->contains("moving"); }));

    // This wait blocks the test's thread without processing events, while the move stays parked at
    // the gate. klt has to give up by itself with exit code 1.
    EXPECT_EQ(startKlt({"move", (folder / "recipe.json").string(), "--to", "mac"}).wait(), 1);
    // The whole log is compared, so klt may print nothing else. The PID is this test process,
    // which holds the game on behalf of the app's action.
    EXPECT_EQ(test::readFile(folder / "klt.log"), "Fehler: „Sternenfall“ ist gerade beschäftigt (Verschieben, PID " +
                                                      std::to_string(::getpid()) +
                                                      ") – bitte warten, bis sie fertig ist.\n");
    // The refused klt must not have disturbed the move: once let through, it ends with its usual
    // success line.
    gate->open();
    waitUntilIdle();
    EXPECT_EQ(item->logLines().back(), "Verschoben auf T7.");
}

}  // namespace
}  // namespace klt
