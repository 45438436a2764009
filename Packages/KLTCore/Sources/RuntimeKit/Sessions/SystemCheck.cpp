/*
 * Measures the machine's memory and processes and turns the figures into German warnings. run()
 * feeds memory() and bigConsumers() into evaluate(). ranked() and evaluate() work purely on their
 * arguments, so a caller with its own figures gets the same rules.
 */
#include "RuntimeKit/Sessions/SystemCheck.h"

#include "KLTFoundation/Text.h"
#include "Platform/ProcessList.h"
#include "Platform/SystemMemory.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"

#include <algorithm>

namespace klt::SystemCheck {

namespace {

constexpr double bytesPerGB = 1024.0 * 1024.0 * 1024.0;
constexpr double bigConsumerGB = 1.5;
constexpr double usableShare = 0.85;
constexpr double swapWarningGB = 8.0;
constexpr std::size_t namedConsumers = 4;

double gigabytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / bytesPerGB;
}

// The processes of virtual machines have names that say nothing to a user.
std::string displayName(std::string name) {
    if (name.starts_with("com.apple.Virtualization"))
        return "Virtuelle Maschine (Docker/UTM/Lima)";
    return name;
}

}  // namespace

Memory memory() {
    SystemMemory::Figures figures = SystemMemory::figures();
    return {gigabytes(figures.physicalBytes), gigabytes(figures.swapUsedBytes), gigabytes(figures.swapTotalBytes),
            figures.availablePercent};
}

std::vector<Consumer> bigConsumers(double minGB, const std::set<pid_t>& excluding) {
    std::vector<Consumer> big;
    for (pid_t pid : ProcessScanner::allPIDs()) {
        if (excluding.contains(pid))
            continue;
        // A process can end between the listing and this call; one without figures is left out and
        // does not stop the check.
        std::optional<ProcessList::Usage> usage = ProcessList::usage(pid);
        if (!usage)
            continue;
        // Names are read only for the few that pass.
        double footprintGB = gigabytes(usage->footprintBytes);
        if (footprintGB >= minGB)
            big.push_back({pid, ProcessList::name(pid), footprintGB});
    }
    // The size filter in ranked() drops nothing more here; the call is for the renaming and the
    // order.
    return ranked(std::move(big), minGB);
}

Report run(double gameNeedsGB) {
    return evaluate(memory(), bigConsumers(bigConsumerGB, {}), gameNeedsGB);
}

std::vector<Consumer> ranked(std::vector<Consumer> processes, double minGB) {
    // The negated comparison also drops a NaN footprint, which would break the ordering that the
    // sort below relies on.
    std::erase_if(processes, [&](const Consumer& c) { return !(c.footprintGB >= minGB); });
    for (Consumer& consumer : processes)
        consumer.name = displayName(std::move(consumer.name));
    std::stable_sort(processes.begin(), processes.end(),
                     [](const Consumer& a, const Consumer& b) { return a.footprintGB > b.footprintGB; });
    return processes;
}

Report evaluate(const Memory& memory, std::vector<Consumer> consumers, double gameNeedsGB) {
    Report report{memory, std::move(consumers), {}};
    if (memory.swapUsedGB > swapWarningGB)
        report.warnings.push_back("Auslagerungsspeicher stark belegt (" + Text::fixed(memory.swapUsedGB, 1) +
                                  " GB) – das kann Ruckler verursachen.");
    double others = 0;
    // The sum covers just the consumers handed in: from run() those of 1.5 GB and up, so many
    // small programs go uncounted.
    for (const Consumer& consumer : report.bigConsumers)
        others += consumer.footprintGB;
    // With 32 GB, 27.2 GB count as usable: a game of 20 GB beside 8 GB of others warns, beside 7
    // GB it does not.
    if (memory.physicalGB * usableShare < gameNeedsGB + others)
        report.warnings.push_back("Andere Programme belegen " + Text::fixed(others, 0) +
                                  " GB; zusammen mit dem Spiel (~" + Text::fixed(gameNeedsGB, 0) +
                                  " GB) wird der Speicher knapp.");
    // Large consumers alone are no reason to warn; they are named, four at most, when a warning
    // above gives cause.
    if (!report.warnings.empty() && !report.bigConsumers.empty()) {
        std::string names;
        for (std::size_t i = 0; i < std::min(namedConsumers, report.bigConsumers.size()); ++i) {
            const Consumer& consumer = report.bigConsumers[i];
            names += (i == 0 ? "" : ", ") + consumer.name + " (" + Text::fixed(consumer.footprintGB, 1) + " GB)";
        }
        report.warnings.push_back("Größte Verbraucher: " + names + ". Für ruckelfreies Spielen ggf. beenden.");
    }
    return report;
}

}  // namespace klt::SystemCheck
