/*
 * Turns the platform's active outputs into display records and picks the main one from a list that
 * the caller can supply.
 */
#include "RuntimeKit/Sessions/Displays.h"

#include "Platform/DisplayOutputs.h"

#include <algorithm>

namespace klt::Displays {

DisplayTarget Info::target() const {
    return {pixelWidth, pixelHeight, pointWidth, pointHeight,
            "Display " + std::to_string(id) + (isMain ? " (Hauptbildschirm)" : "")};
}

std::vector<Info> all() {
    std::vector<Info> displays;
    // Width and height are passed twice on purpose: first as points, then as pixels, in the order
    // of Info's fields.
    for (const DisplayOutputs::Output& output : DisplayOutputs::active())
        displays.push_back(
            {output.id, output.isMain, output.width, output.height, output.width, output.height, output.refreshRate});
    return displays;
}

std::optional<Info> main(const Provider& provider) {
    std::vector<Info> displays = provider();
    auto found = std::ranges::find_if(displays, &Info::isMain);
    // Reached for an empty list and for one without a marked display.
    if (found == displays.end())
        return std::nullopt;
    return *found;
}

}  // namespace klt::Displays
