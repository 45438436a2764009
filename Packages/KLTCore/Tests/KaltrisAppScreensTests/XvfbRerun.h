#pragma once

#include <filesystem>
#include <string>

namespace klt::test {

// Runs this test program again on a new X server (Xvfb, 1600 × 1000) under
// Qt's xcb platform with the tests `filter` selects, the server's output
// appended to `log`; returns the run's exit status.
int rerunOnXvfb(const std::string& filter, const std::filesystem::path& log);

}  // namespace klt::test
