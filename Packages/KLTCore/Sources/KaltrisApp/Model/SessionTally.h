#pragma once

#include "KLTFoundation/Date.h"
#include "KaltrisApp/Model/SessionSummary.h"
#include "RuntimeKit/Sessions/SessionMonitor.h"

#include <filesystem>

// What the samples of one play session add up to.
namespace klt::SessionTally {

// The log patterns with at least 100 hits in the sample.
int warnings(const SessionMonitor::Sample& sample);

struct Totals {
    double maxFootprintMB = 0;
    double cpuSum = 0;
    int cpuCount = 0;
    int warnings = 0;
};

// The summary of a session from `start` to `end`: whole minutes (truncated),
// the mean CPU (0 without samples).
SessionSummary summary(Date start, Date end, const Totals& totals, const std::filesystem::path& folder);

}  // namespace klt::SessionTally
