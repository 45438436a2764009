#pragma once

#include "RuntimeKit/Stores/GameMovers.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace klt {

// Turns a move's byte counts into its progress text: the percentage, and once
// the last 5 s hold enough samples, the rate and the time left. One meter per
// move; used on the main thread only.
class TransferMeter {
public:
    using Clock = std::chrono::steady_clock;

    // "42 %", later "42 % · 180 MB/s · noch ca. 3 Min."; records the report.
    std::string describe(const MoveProgress& progress, Clock::time_point now = Clock::now());

private:
    struct Sample {
        Clock::time_point time;
        int64_t bytes = 0;
    };

    std::deque<Sample> samples_;
};

}  // namespace klt
