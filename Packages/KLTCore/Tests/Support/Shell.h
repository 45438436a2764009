#pragma once

#include <filesystem>
#include <string>

namespace klt::test {

// A path in single quotes for a shell command; test paths hold no quote.
std::string quoted(const std::filesystem::path& path);

// Runs a shell command of the test's own making (archiving fixtures with tar,
// say); a non-zero status fails the calling test and names the command.
void shell(const std::string& command);

}  // namespace klt::test
