/*
 * Counts the log patterns of one sample that reached the warning threshold, and turns the totals
 * collected over a session into its summary.
 */
#include "KaltrisApp/Model/SessionTally.h"

#include <algorithm>

namespace klt::SessionTally {

int warnings(const SessionMonitor::Sample& sample) {
    return static_cast<int>(std::count_if(sample.logHits.begin(), sample.logHits.end(),
                                          [](const auto& hits) { return hits.second >= 100; }));
}

SessionSummary summary(Date start, Date end, const Totals& totals, const std::filesystem::path& folder) {
    SessionSummary result;
    result.start = start;
    // The cast drops the fraction: 119 s become 1 minute.
    result.minutes = static_cast<int64_t>((end - start).count() / 60);
    result.maxFootprintMB = totals.maxFootprintMB;
    // Without CPU samples the division would be 0 / 0.
    result.avgCPU = totals.cpuCount >= 1 ? totals.cpuSum / totals.cpuCount : 0;
    result.warnings = totals.warnings;
    result.folder = folder.string();
    return result;
}

}  // namespace klt::SessionTally
