#pragma once

#include <cstdint>
#include <vector>

// The displays of the X server on $DISPLAY, read through XRandR.
namespace klt::DisplayOutputs {

// An active output: one with a controller (CRTC) that shows a mode.
struct Output {
    std::uint32_t id = 0;  // the output's XID
    // The primary output, else the first active one.
    bool isMain = false;
    // The size the controller shows, its rotation applied.
    int width = 0;
    int height = 0;
    // Hertz from the mode's pixel clock and totals; 0 when the mode gives none.
    double refreshRate = 0;

    bool operator==(const Output&) const = default;
};

// The active outputs of the default screen in the server's order; an output
// that only mirrors an earlier one's controller is left out. Empty without
// DISPLAY, without a server or RandR 1.3, or without an active output; X errors
// are not fatal here. Asks the server afresh on every call.
std::vector<Output> active();

}  // namespace klt::DisplayOutputs
