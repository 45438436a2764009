#pragma once

#include <string>

namespace klt::test {

// The fields a test recipe varies; everything else is the least a recipe needs.
struct RecipeText {
    std::string id = "game";
    long long version = 1;
    std::string title = "Game";
    std::string kind = "steam";
    std::string appId = "1234";
    std::string installFolder = "Game";
    std::string executable = "game.exe";
    std::string via = "steam";
    std::string gameProcess = "game.exe";
    std::string launchExtra{};  // further members of "launch", each starting with ","
    std::string extra{};  // further top-level members, each starting with ","

    // The recipe.json text.
    std::string json() const;
};

}  // namespace klt::test
