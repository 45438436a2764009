#pragma once

#include <cstdint>
#include <optional>

// The machine's memory figures, from /proc/meminfo and /proc/vmstat.
namespace klt::SystemMemory {

struct Figures {
    std::uint64_t physicalBytes = 0;  // MemTotal
    std::uint64_t swapTotalBytes = 0;  // SwapTotal
    std::uint64_t swapUsedBytes = 0;  // SwapTotal − SwapFree
    // MemAvailable × 100 / MemTotal, cut to a whole number; nothing when either is missing.
    std::optional<int> availablePercent{};
};

// A figure that cannot be read is 0 (the percentage: nothing).
Figures figures();

// Pages swapped in since the machine started (pswpin); nothing when unreadable.
std::optional<std::uint64_t> swapIns();

}  // namespace klt::SystemMemory
