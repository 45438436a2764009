#pragma once

#include "RuntimeKit/Sessions/Displays.h"

#include <string>

// `klt displays`: one line per active display, none without a display.
namespace klt::DisplaysCommand {

// Prints a line for each display of Displays::all, in its order.
void run();

// "•" for the main display, else a blank, then id, points, pixels and the
// refresh rate cut to whole hertz.
std::string line(const Displays::Info& display);

}  // namespace klt::DisplaysCommand
