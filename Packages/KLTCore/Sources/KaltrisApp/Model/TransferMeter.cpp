/*
 * Keeps the reports of the last 5 seconds and derives the rate and the time left from the oldest
 * and the newest of them.
 */
#include "KaltrisApp/Model/TransferMeter.h"

#include "KLTFoundation/Text.h"

#include <algorithm>
#include <cmath>

namespace klt {

namespace {

using Seconds = std::chrono::duration<double>;

int percent(const MoveProgress& progress) {
    // An empty move counts as complete, which also avoids dividing by zero.
    if (progress.total <= 0)
        return 100;
    double ratio = std::clamp(static_cast<double>(progress.copied) / static_cast<double>(progress.total), 0.0, 1.0);
    return static_cast<int>(ratio * 100);
}

std::string rateText(double bytesPerSecond) {
    if (bytesPerSecond >= 1e9)
        return " · " + Text::fixed(bytesPerSecond / 1e9, 1) + " GB/s";
    return " · " + Text::fixed(bytesPerSecond / 1e6, 0) + " MB/s";
}

std::string remainingText(double seconds) {
    if (seconds >= 90)
        return " · noch ca. " + std::to_string(std::llround(seconds / 60)) + " Min.";
    // Rounded to steps of 5 s but not below 5: 47 s show as 45, 1 s as 5.
    if (seconds >= 1)
        return " · noch ca. " + std::to_string(std::max(5LL, std::llround(seconds / 5) * 5)) + " s";
    return "";
}

}  // namespace

std::string TransferMeter::describe(const MoveProgress& progress, Clock::time_point now) {
    samples_.push_back({now, progress.copied});
    // The report just added has age 0, so the loop stops there at the latest and front() stays
    // valid.
    while (Seconds(now - samples_.front().time).count() > 5)
        samples_.pop_front();

    std::string text = std::to_string(percent(progress)) + " %";
    const Sample& first = samples_.front();
    double elapsed = Seconds(now - first.time).count();
    // Guards the divisions: the time span must not be tiny, and a count that has not grown would
    // give a rate of zero or less.
    if (elapsed > 0.8 && first.bytes < progress.copied) {
        double rate = static_cast<double>(progress.copied - first.bytes) / elapsed;
        text += rateText(rate);
        text += remainingText(static_cast<double>(progress.total - progress.copied) / rate);
    }
    return text;
}

}  // namespace klt
