#pragma once

#include "RuntimeKit/Sessions/LaunchPlan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The active displays with their current modes, and the main one.
namespace klt::Displays {

// One active display.
struct Info {
    std::uint32_t id = 0;  // the platform's identifier (the XRandR output)
    bool isMain = false;
    // On this platform a point is a pixel.
    int pointWidth = 0;
    int pointHeight = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double refreshRate = 0;  // hertz as the platform reports it

    // The display's sizes, named "Display <id>", with " (Hauptbildschirm)"
    // for the main display.
    DisplayTarget target() const;

    bool operator==(const Info&) const = default;
};

// Where a list of displays comes from; callers and tests without an X server
// pass their own.
using Provider = std::function<std::vector<Info>()>;

// The active outputs of the X server on $DISPLAY, in its order: the primary
// output is the main display, else the first one. Empty when none can be
// read. Asks afresh on every call.
std::vector<Info> all();

// The first display of the provider's list that is marked as main.
std::optional<Info> main(const Provider& provider = all);

}  // namespace klt::Displays
