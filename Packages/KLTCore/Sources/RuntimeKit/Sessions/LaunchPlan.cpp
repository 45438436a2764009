#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <cmath>

namespace klt {

int DisplayTarget::scale() const {
    int points = pointWidth < 2 ? 1 : pointWidth;
    // std::lround rounds halves away from zero.
    long rounded = std::lround(static_cast<double>(pixelWidth) / points);
    return rounded < 2 ? 1 : static_cast<int>(rounded);
}

}  // namespace klt
