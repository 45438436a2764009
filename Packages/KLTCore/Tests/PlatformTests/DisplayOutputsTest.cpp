#include "Platform/DisplayOutputs.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using test::ScopedEnv;

// A real server's outputs are read by the displays test of the sessions.
TEST(DisplayOutputsTest, NoServerMeansNoOutputs) {
    for (const char* value : {static_cast<const char*>(nullptr), "", ":9876", "kein-server"}) {
        ScopedEnv display("DISPLAY", value);
        EXPECT_EQ(DisplayOutputs::active(), std::vector<DisplayOutputs::Output>{}) << (value ? value : "(unset)");
    }
}

}  // namespace
}  // namespace klt
