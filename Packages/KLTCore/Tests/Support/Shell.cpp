/*
 * Runs shell commands through std::system() and reports failure as a non-fatal expectation, so the
 * calling test continues.
 */
#include "Support/Shell.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace klt::test {

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

void shell(const std::string& command) {
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace klt::test
