#pragma once

#include "KLTFoundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klt {

class JSONValue;

// What one play session came to, as the game's page shows it afterwards.
struct SessionSummary {
    Date start{};
    int64_t minutes = 0;  // whole minutes
    double maxFootprintMB = 0;
    double avgCPU = 0;  // percent of one core
    int64_t warnings = 0;  // log-pattern measurements of at least 100 hits
    std::string folder{};  // the session folder in the container's "logs"

    bool operator==(const SessionSummary&) const = default;
};

// The stored form: one object with exactly the keys "start", "minutes",
// "maxFootprintMB", "avgCPU", "warnings" and "folder", all required; "start"
// counts seconds since 2001-01-01T00:00:00Z, as the user defaults have always
// held it. Unknown keys are ignored when reading.
void decode(const JSONValue& json, SessionSummary& out);
JSONValue encode(const SessionSummary& summary);  // EncodingError for a value that is not finite

namespace SessionSummaryCoding {

// The compact JSON bytes of the stored form.
std::string stored(const SessionSummary& summary);

// The summary of stored bytes; nothing when they do not decode.
std::optional<SessionSummary> fromStored(std::string_view bytes);

}  // namespace SessionSummaryCoding

}  // namespace klt
