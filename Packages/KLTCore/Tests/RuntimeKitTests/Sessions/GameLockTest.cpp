#include "RuntimeKit/Sessions/GameLock.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <optional>

namespace klt {
namespace {

// The app runs several actions in one process: two locks of one game exclude
// each other there too, and the message names the holder's action and pid.
TEST(GameLockTest, OneHolderPerGameInOneProcessToo) {
    test::TempFolder folder;
    const DataRoot root(folder / "data");
    std::optional<GameLock> move(std::in_place, root, "ember", "Ember", GameLock::Action::move);
    try {
        GameLock second(root, "ember", "Ember", GameLock::Action::launch);
        ADD_FAILURE() << "a second lock was granted";
    } catch (const GameLock::BusyError& error) {
        EXPECT_EQ(std::string(error.what()), "„Ember“ ist gerade beschäftigt (Verschieben, PID " +
                                                 std::to_string(::getpid()) + ") – bitte warten, bis sie fertig ist.");
    }
    EXPECT_NO_THROW(GameLock(root, "ash", "Ash", GameLock::Action::setup));

    move.reset();
    EXPECT_NO_THROW(GameLock(root, "ember", "Ember", GameLock::Action::launch));
}

}  // namespace
}  // namespace klt
