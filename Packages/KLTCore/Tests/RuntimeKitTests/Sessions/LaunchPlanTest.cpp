#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(LaunchPlanTest, DisplayScale) {
    struct Case {
        int pixelWidth;
        int pointWidth;
        int scale;
    };
    const Case cases[] = {
        {3024, 1512, 2}, {1920, 1920, 1}, {2560, 1440, 2}, {1920, 1280, 2},
        {1680, 1440, 1}, {3, 0, 3},       {3, 1, 3},       {0, 0, 1},
    };
    for (const Case& c : cases) {
        DisplayTarget display{c.pixelWidth, 0, c.pointWidth, 0, "test"};
        EXPECT_EQ(display.scale(), c.scale) << c.pixelWidth << "/" << c.pointWidth;
    }
}

TEST(LaunchPlanTest, Defaults) {
    LaunchOptions options;
    EXPECT_EQ(options.windowsUser, "crossover");
    EXPECT_FALSE(options.metalHUD);
    EXPECT_FALSE(options.displayPresetID || options.wineDebug);

    DisplayTarget a{2560, 1440, 1280, 720, "Haupt"};
    DisplayTarget b = a;
    EXPECT_EQ(a, b);
    b.name = "Zweit";
    EXPECT_NE(a, b);

    LaunchPlanner::PlanError error("Grafikprofil x gibt es nicht");
    EXPECT_STREQ(error.what(), "Grafikprofil x gibt es nicht");
}

}  // namespace
}  // namespace klt
