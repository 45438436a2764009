#pragma once

#include "KLTFoundation/DataRoot.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"
#include "kltTests/KltRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace klt::test {

// A game container with a copy of the Wine harness's prefix, the harness's
// engine in the data root, the stand-in Steam as the shared Steam, and klt's
// working folder for a recipe file. The prefix's Wine processes end with the
// test.
class KltWineTest : public ::testing::Test {
protected:
    explicit KltWineTest(std::string gameId) : id(std::move(gameId)) {}
    void TearDown() override;

    // Installs the container with the game built from `gameSource` as C:\Game\game.exe.
    void install(const std::string& gameSource);
    // Writes "recipe.json" in the working folder for this game.
    void writeRecipe(RecipeText text) const;
    // Starts klt in the working folder with a small environment of its own.
    std::unique_ptr<KltProcess> start(const std::vector<std::string>& arguments,
                                      KltProcess::Output output = KltProcess::Output::file) const;

    const std::string id;
    TempFolder temp;
    std::filesystem::path work = temp / "work";
    std::filesystem::path home = temp / "home";
    DataRoot data{temp / "data"};
    GameLayout layout = data.game(id);

private:
    bool prefixCopied_ = false;
};

}  // namespace klt::test
