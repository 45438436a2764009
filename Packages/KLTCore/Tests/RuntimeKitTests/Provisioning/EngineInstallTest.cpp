#include "RuntimeKit/Provisioning/EngineInstall.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(EngineInstallTest, LocationsBelowTheRoot) {
    EngineInstall engine{"wine@10.0", "/data/runtime/wine-10.0"};
    EXPECT_EQ(engine.wine(), "/data/runtime/wine-10.0/bin/wine");
    EXPECT_EQ(engine.wineserver(), "/data/runtime/wine-10.0/bin/wineserver");
    EXPECT_EQ(engine.lib(), "/data/runtime/wine-10.0/lib");
    EXPECT_EQ(engine.wineLib(), "/data/runtime/wine-10.0/lib/wine");
}

}  // namespace
}  // namespace klt
