#include "KaltrisApp/Screens/CoverLayout.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(CoverLayoutTest, ColumnsFromTheWidthAndCoversBoundByBothSides) {
    struct Case {
        double width, height;
        int columns;
        double coverWidth;
    };
    const Case cases[] = {
        {1080, 700, 6, 130},  // the window's minimum: height bound 115 raised to 130
        {1440, 900, 6, 181.6667},  // height bound decides
        {1200, 800, 6, 148.3333}, {1920, 1200, 6, 260},  // capped
        {700, 1000, 4, 133},      {380, 1000, 2, 130},
        {300, 700, 1, 130},       {100, 700, 1, 130},  // the available width never drops below 130
        {1080, 2000, 6, 144},  // tall and narrow: the width bound decides
        {0, 0, 1, 130},
    };
    for (const Case& c : cases) {
        CoverLayout layout = CoverLayout::forSize(c.width, c.height);
        EXPECT_EQ(layout.columns, c.columns) << c.width << " x " << c.height;
        EXPECT_NEAR(layout.coverWidth, c.coverWidth, 0.001) << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace klt
