#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KaltrisApp/Model/SessionSummary.h"

#include <optional>
#include <string_view>

// Rebuilds the summary of a game's last session from the measurements its
// session folders hold, for sessions the app did not watch to the end. What
// cannot be read is skipped without a message.
namespace klt::SessionSummaryReader {

// The newest "logs/session-…" folder (by name, which carries the start time)
// whose longest "metrics*.csv" (not "metrics-sample.csv") has a header and at
// least three rows; nothing when none has. The start is the one the folder's
// name carries, as the launcher names it; for a name of another form the
// folder's creation time, or now when the file system does not record one.
std::optional<SessionSummary> latestOnDisk(const GameLayout& layout);

// The figures of one measurement text: minutes from "minute", the largest
// "footprint_mb", the mean "cpu_pct", and the cells of the pattern columns
// that hold an integer of at least 100. Rows whose field count differs from
// the header's are left out. Start and folder stay empty.
SessionSummary summarize(std::string_view metrics);

}  // namespace klt::SessionSummaryReader
