#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace klt::test {

// What one run of the built klt gave.
struct KltResult {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs the built klt with exactly the given environment in the given
// working folder, standard input from the null device, and waits for it.
KltResult runKlt(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& workingFolder);

}  // namespace klt::test
