#include "klt/Terminal.h"

#include "KLTFoundation/Text.h"
#include "Support/TempFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace klt {
namespace {

// During a launch the worker prints its lines while the main thread prints
// the interrupt line; standard output goes to a file meanwhile.
TEST(TerminalTest, LinesOfTwoThreadsNeverMix) {
    const test::TempFolder temp;
    const std::string file = (temp / "stdout").string();
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(saved, 0);
    ASSERT_GE(target, 0);
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
    {
        const auto printMany = [](const std::string& line) {
            for (int i = 0; i < 20000; ++i)
                Terminal::print(line);
        };
        std::jthread worker(printMany, "• gameRunning");
        printMany("\nBeende Sitzung …");
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);

    const std::string text = test::readFile(file);
    const std::vector<std::string_view> lines = Text::nonEmptyLines(text);
    EXPECT_EQ(lines.size(), 40000u);
    for (std::string_view line : lines) {
        ASSERT_THAT(line, ::testing::AnyOf("• gameRunning", "Beende Sitzung …"));
    }
}

}  // namespace
}  // namespace klt
