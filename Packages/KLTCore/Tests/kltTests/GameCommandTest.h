#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/JSONCoding.h"
#include "RecipeEngine/Recipe.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"
#include "Support/Xvfb.h"
#include "kltTests/KltRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace klt::test {

// The built klt on one game: its recipe in the local catalog of the working
// folder, a data root whose engine is a stand-in (wine and wineserver record
// their arguments in a file; wineboot makes system32 and drive C:, "fail.exe"
// exits with 3, "hold.exe" writes its pid to "hold.pid" and waits until a
// file "release" exists or the test folder is gone), a home of its own and an
// X server shared by the suite. Tests change `recipe` before the first run.
class GameCommandTest : public ::testing::Test {
protected:
    GameCommandTest();

    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // Writes the recipe and runs klt with the environment plus `extra`.
    KltResult klt(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& extra = {});
    // The same without waiting.
    std::unique_ptr<KltProcess> start(const std::vector<std::string>& arguments);

    // The recorded calls of the stand-in, one "wine arg …" or "wineserver arg …" each.
    std::vector<std::string> calls() const;

    TempFolder temp;
    std::filesystem::path work = temp / "work";
    std::filesystem::path home = temp / "home";
    DataRoot data{temp / "data"};
    Recipe recipe;
    GameLayout layout;

private:
    // Writes the recipe; the environment of a run.
    std::map<std::string, std::string> prepareRun() const;

    static std::unique_ptr<Xvfb> server_;
};

}  // namespace klt::test
