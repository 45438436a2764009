#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/JSONCoding.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Provisioning/EngineInstall.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace klt::test {

// One game's container in a data root inside a temporary folder, for the tests
// of the stores and the sessions. Nothing exists on disk until a test makes it.
// Derived fixtures pass the recipe they test.
class GameContainerTest : public ::testing::Test {
protected:
    explicit GameContainerTest(const RecipeText& text)
        : recipe(JSONCoding::decode<Recipe>(text.json())), layout(root.game(recipe.id)) {}

    // A composed runtime in the container whose wine prints its arguments.
    EngineInstall standInEngine() const {
        EngineInstall engine{"wine@9", layout.root() / "runtime/wine-9"};
        makeExecutable(writeFile(engine.wine(), "#!/bin/sh\necho \"$@\"\n"));
        return engine;
    }

    TempFolder folder;
    DataRoot root{folder / "data"};
    Recipe recipe;
    GameLayout layout;
    // A library on a drive that is a folder of the temporary folder.
    ExternalLibrary library{"ext-1", "T7", (folder / "drive/Kaltris").string(), std::nullopt, "d"};
};

}  // namespace klt::test
