#pragma once

#include <string>

// C sources of stand-in Windows programs for launches under real Wine, built
// with WineHarness::buildProgram. Each run uses a prefix of its own.
namespace klt::test::StandInPrograms {

// A steam.exe that starts C:\Game\game.exe on "-applaunch" and runs until
// "-shutdown" leaves its stop file.
std::string steam();

// A game.exe that runs 4 s; its first run then starts itself once more.
std::string relaunchingGame();

}  // namespace klt::test::StandInPrograms
