/*
 * Turns the kernel's text counters into memory figures, reading the proc files anew on each call
 * and keeping no state between calls.
 */
#include "Platform/SystemMemory.h"

#include "Platform/Files.h"
#include "Platform/ProcFields.h"

#include <string>
#include <string_view>

namespace klt::SystemMemory {

Figures figures() {
    const std::string meminfo = Files::readText("/proc/meminfo").value_or("");
    const auto kilobytes = [&](std::string_view key) { return ProcFields::number(meminfo, key); };
    Figures result;
    std::optional<std::uint64_t> total = kilobytes("MemTotal:");
    std::optional<std::uint64_t> available = kilobytes("MemAvailable:");
    std::uint64_t swapTotal = kilobytes("SwapTotal:").value_or(0);
    // A missing SwapFree falls back to the total, so swap use comes out as 0 rather than as
    // completely full.
    std::uint64_t swapFree = kilobytes("SwapFree:").value_or(swapTotal);
    result.physicalBytes = total.value_or(0) * 1024;
    result.swapTotalBytes = swapTotal * 1024;
    result.swapUsedBytes = swapFree < swapTotal ? (swapTotal - swapFree) * 1024 : 0;
    // The zero check guards the division; 4000000 kB available of 16000000 kB gives 25.
    if (total && *total > 0 && available)
        result.availablePercent = static_cast<int>(*available * 100 / *total);
    return result;
}

std::optional<std::uint64_t> swapIns() {
    std::optional<std::string> vmstat = Files::readText("/proc/vmstat");
    if (!vmstat)
        return std::nullopt;
    return ProcFields::number(*vmstat, "pswpin ");
}

}  // namespace klt::SystemMemory
