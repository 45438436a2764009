#pragma once

#include "Platform/Error.h"

#include <chrono>
#include <stop_token>

namespace klt {

// Thrown by a waiting operation when a stop was requested.
class Cancelled : public Error {
public:
    Cancelled() : Error("Abgebrochen") {}
};

// Throws Cancelled when a stop was requested.
void checkCancelled(const std::stop_token& stop);

// Sleeps for the duration, waking early on a stop request, which throws Cancelled.
void sleepFor(std::chrono::steady_clock::duration duration, const std::stop_token& stop);

}  // namespace klt
