// One action per game across processes: a klt whose stand-in Wine waits
// ("klt wine ember -- hold.exe") holds the game's lock while a second klt
// tries each command on the same game.
#include "kltTests/GameCommandTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

class GameLockCommandTest : public test::GameCommandTest {
protected:
    void SetUp() override {
        fs::create_directories(layout.driveC());
        holder = start({"wine", "ember", "--", "hold.exe"});
        for (int wait = 0; wait < 200 && !fs::exists(temp / "hold.pid"); ++wait)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(fs::exists(temp / "hold.pid")) << "the holder did not reach Wine";
    }

    // Lets the stand-in go, so that no klt waits for it any longer.
    void TearDown() override {
        test::writeFile(temp / "release", "");
        holder.reset();
    }

    std::string busy() const {
        return "Fehler: „Ember“ ist gerade beschäftigt (wine, PID " + std::to_string(holder->pid()) +
               ") – bitte warten, bis sie fertig ist.\n";
    }

    std::unique_ptr<test::KltProcess> holder;
};

TEST_F(GameLockCommandTest, EveryChangingCommandFailsAtOnceWhileReadersAndStopRun) {
    const std::vector<std::vector<std::string>> refused{
        {"setup", "ember"},
        {"launch", "ember"},
        {"move", "ember", "--to", "mac"},
        {"move", "ember", "--to", "T7"},
        {"uninstall", "ember"},
        {"uninstall", "ember", "--container"},
        {"link", "ember"},
        {"store", "ember"},
        {"steam", "ember"},
        {"wine", "ember", "--", "x.exe"},
    };
    for (const std::vector<std::string>& arguments : refused) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto begin = std::chrono::steady_clock::now();
        const test::KltResult result = klt(arguments);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, busy());
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_TRUE(fs::is_directory(layout.driveC()));
    EXPECT_THAT(calls(), ElementsAre("wine hold.exe"));

    for (const char* reader : {"status", "plan", "ps", "stop"}) {
        SCOPED_TRACE(reader);
        const test::KltResult result = klt({reader, "ember"});
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.status, 0);
    }

    test::writeFile(temp / "release", "");
    EXPECT_EQ(holder->wait().status, 0);
    const test::KltResult after = klt({"wine", "ember", "--", "x.exe"});
    EXPECT_EQ(after.errors, "");
    EXPECT_EQ(after.status, 0);
}

// The kernel frees the lock with its holder, and Wine started by the holder
// does not inherit it: the stand-in still waits when the next command runs.
TEST_F(GameLockCommandTest, TheLockOfAKilledHolderIsFreeAtOnce) {
    const pid_t wine = std::stoi(test::readFile(temp / "hold.pid"));
    ASSERT_EQ(::kill(holder->pid(), SIGKILL), 0);
    EXPECT_EQ(holder->wait().status, -1);
    ASSERT_EQ(::kill(wine, 0), 0);

    const test::KltResult next = klt({"wine", "ember", "--", "x.exe"});
    EXPECT_EQ(next.errors, "");
    EXPECT_EQ(next.status, 0);
}

}  // namespace
}  // namespace klt
