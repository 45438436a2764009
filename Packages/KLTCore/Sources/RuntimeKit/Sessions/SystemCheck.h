#pragma once

#include <sys/types.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A snapshot of the machine's memory before a game starts: warns when much
// swap is in use or when the other programs and the game would fill the
// memory, and names the largest consumers. Reads only; nothing throws.
// "GB" here is 2^30 bytes.
namespace klt::SystemCheck {

struct Memory {
    double physicalGB = 0;
    double swapUsedGB = 0;
    double swapTotalGB = 0;
    std::optional<int> freePercent{};  // the share of memory the kernel counts as available
    bool operator==(const Memory&) const = default;
};

// A process with a large memory footprint.
struct Consumer {
    pid_t pid = 0;
    std::string name{};  // the kernel's name of the process, or "Virtuelle Maschine (Docker/UTM/Lima)"
    double footprintGB = 0;
    bool operator==(const Consumer&) const = default;
};

struct Report {
    Memory memory{};
    std::vector<Consumer> bigConsumers{};  // every process at or above 1.5 GB, largest first
    std::vector<std::string> warnings{};  // German sentences; empty when all is well
    bool operator==(const Report&) const = default;
};

// The machine's figures now; what cannot be read is 0 (the free share: nothing).
Memory memory();

// Every process (the calling one and a running game included) whose footprint
// is at least `minGB`, except those in `excluding`, largest first.
std::vector<Consumer> bigConsumers(double minGB, const std::set<pid_t>& excluding);

// The whole check for a game that needs `gameNeedsGB`; every caller passes 20.
Report run(double gameNeedsGB);

// The rules of the check on given figures, for callers that measured already:
// those of `processes` at or above `minGB`, virtual machines renamed, largest
// first, equal footprints in the given order.
std::vector<Consumer> ranked(std::vector<Consumer> processes, double minGB);

// The warnings for the figures and the big consumers (largest first).
Report evaluate(const Memory& memory, std::vector<Consumer> consumers, double gameNeedsGB);

}  // namespace klt::SystemCheck
