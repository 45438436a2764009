#pragma once

#include "Support/WineHarness.h"

#include <filesystem>
#include <string>

// C sources of stand-in Windows programs for launches under real Wine, built
// with WineHarness::buildProgram. Each run uses a prefix of its own.
namespace klt::test::StandInPrograms {

// A steam.exe that starts C:\Game\game.exe on "-applaunch" and runs until
// "-shutdown" leaves its stop file.
std::string steam();

// A game.exe that runs 4 s; its first run then starts itself once more.
std::string relaunchingGame();

// Builds the stand-in Steam and a game from its source and places them where
// the shared Steam installation and the prefix's "C:\Game\game.exe" lie.
void install(const WineHarness& wine, const std::filesystem::path& steamExe, const std::filesystem::path& gameExe,
             const std::string& gameSource);

}  // namespace klt::test::StandInPrograms
