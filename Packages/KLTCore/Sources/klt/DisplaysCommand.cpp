/*
 * Turns each active display into one line of text and prints it; building the line is kept apart
 * from printing, so it needs nothing but the display's record.
 */
#include "klt/DisplaysCommand.h"

#include "klt/Terminal.h"

namespace klt::DisplaysCommand {

void run() {
    for (const Displays::Info& display : Displays::all())
        Terminal::print(line(display));
}

std::string line(const Displays::Info& display) {
    using std::to_string;
    // The cast drops the fraction, so a rate of 59.94 is shown as 59 Hz.
    return std::string(display.isMain ? "•" : " ") + " Display " + to_string(display.id) + ": " +
           to_string(display.pointWidth) + "×" + to_string(display.pointHeight) + " Punkte, " +
           to_string(display.pixelWidth) + "×" + to_string(display.pixelHeight) + " Pixel, " +
           to_string(static_cast<long long>(display.refreshRate)) + " Hz";
}

}  // namespace klt::DisplaysCommand
