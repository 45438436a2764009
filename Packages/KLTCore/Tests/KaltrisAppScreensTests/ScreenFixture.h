#pragma once

#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/GameItem.h"
#include "Support/TempFolder.h"

#include <QSettings>

#include <memory>
#include <string>

namespace klt::test {

// A data root and user defaults of the test's own, and a model on them that
// reads no catalog from anywhere: its catalog address is a folder that does
// not exist, so the start-up update fails at once.
class ScreenFixture {
public:
    ScreenFixture();
    ~ScreenFixture();

    // A game item of the model for a recipe text.
    GameItem& game(const std::string& recipeJSON);
    // Registers a library record at `path` directly in "libraries.json".
    ExternalLibrary registerLibrary(const std::string& name, const std::filesystem::path& path);

    TempFolder folder;
    ScopedEnv dataRoot;
    std::unique_ptr<AppModel> model;

private:
    std::vector<std::unique_ptr<GameItem>> games_;
};

}  // namespace klt::test
