#pragma once

namespace klt {

// The library grid's geometry for a page of `width` × `height` points: as
// many columns of at least 130 points with 24-point gaps as fit, up to six,
// and a cover width that shares the row out but keeps two rows of 2:3 cards
// within the page's height, between 130 and 260 points.
struct CoverLayout {
    int columns = 1;
    double coverWidth = 130;

    static CoverLayout forSize(double width, double height);
    bool operator==(const CoverLayout&) const = default;
};

}  // namespace klt
