#pragma once

// A game item on a data root and user defaults of the test's own, with a model
// whose catalog is empty, and a stand-in session layer that records what the
// actions ask of it. Tests script it before they start an action.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/GameActionServices.h"
#include "KaltrisApp/Model/GameItem.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace klt::test {

// A door that a stand-in waits at until the test opens it (or a stop comes).
class Gate {
public:
    void open();
    // True when opened, false on a stop request.
    bool wait(const std::stop_token& stop);

private:
    std::mutex mutex_;
    std::condition_variable_any opened_;
    bool open_ = false;
};

// What the stand-ins were asked, in order, from any thread.
class Calls {
public:
    void add(std::string call);
    std::vector<std::string> all();
    bool contains(const std::string& call);

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Processes events until the condition holds; false after 10 s. (QTest's
// QTRY macros report to QTest, not to GoogleTest.)
bool waitFor(const std::function<bool()>& condition);

class GameItemActionsFixture : public ::testing::Test {
protected:
    GameItemActionsFixture();
    ~GameItemActionsFixture() override;

    // A fresh item for the recipe on the stand-in services.
    void makeItem(const Recipe& recipe);
    static Recipe recipe(const std::string& kind = "steam");
    // Processes events until the item's action has ended (busyFromApp false).
    void waitUntilIdle();

    TempFolder folder;
    ScopedEnv dataRoot;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<GameItem> item;
    // Every phase the item went through, as "name" or "name: text".
    std::vector<std::string> phases;
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    // The stand-in session layer: records every call; the launcher, kill,
    // move and uninstall do nothing further until a test scripts them.
    GameActionServices services;
};

}  // namespace klt::test
