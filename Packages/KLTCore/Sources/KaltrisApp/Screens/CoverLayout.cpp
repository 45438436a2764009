/*
 * Turns a page size into a column count and cover width, taking the tighter of the width and
 * height bounds.
 */
#include "KaltrisApp/Screens/CoverLayout.h"

#include <algorithm>

namespace klt {

CoverLayout CoverLayout::forSize(double width, double height) {
    double available = std::max(width - 96, 130.0);
    // n columns need 130n + 24(n - 1) points: a width of 1000 leaves 904, and 928 / 154 gives 6.
    int fitting = static_cast<int>((available + 24) / 154);
    CoverLayout layout;
    layout.columns = std::clamp(fitting, 1, 6);
    double widthBound = (available - 24.0 * (layout.columns - 1)) / layout.columns;
    double heightBound = ((height - 203) / 2 - 76) / 1.5;
    double bound = std::min(widthBound, heightBound);
    layout.coverWidth = bound > 260 ? 260 : std::max(bound, 130.0);
    return layout;
}

}  // namespace klt
