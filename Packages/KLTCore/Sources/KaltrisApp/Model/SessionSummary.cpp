/*
 * Converts a session summary to and from its stored JSON object, shifting the start between the
 * 1970 epoch used in memory and the 2001 epoch used in storage. The text functions at the end wrap
 * the two field-by-field conversions.
 */
#include "KaltrisApp/Model/SessionSummary.h"

#include "KLTFoundation/JSONCoding.h"

namespace klt {

namespace {

// 2001-01-01T00:00:00Z, the epoch of the stored "start".
constexpr double referenceDate = 978307200;

}  // namespace

void decode(const JSONValue& json, SessionSummary& out) {
    JSONDecoding::Object object(json);
    // encode subtracts the same offset, so the two must change together: a stored 0 becomes
    // 978307200 seconds since 1970.
    out.start = Date{object.required<double>("start") + referenceDate};
    object.required("minutes", out.minutes);
    object.required("maxFootprintMB", out.maxFootprintMB);
    object.required("avgCPU", out.avgCPU);
    object.required("warnings", out.warnings);
    object.required("folder", out.folder);
}

JSONValue encode(const SessionSummary& summary) {
    JSONEncoding::Object object;
    object.add("start", summary.start.secondsSince1970 - referenceDate);
    object.add("minutes", summary.minutes);
    object.add("maxFootprintMB", summary.maxFootprintMB);
    object.add("avgCPU", summary.avgCPU);
    object.add("warnings", summary.warnings);
    object.add("folder", summary.folder);
    return object.take();
}

namespace SessionSummaryCoding {

std::string stored(const SessionSummary& summary) {
    return JSONCoding::encode(summary);
}

std::optional<SessionSummary> fromStored(std::string_view bytes) {
    try {
        return JSONCoding::decode<SessionSummary>(bytes);
    } catch (const DecodingError&) {
        // Only a DecodingError becomes an empty result; an exception of another type still reaches
        // the caller.
        return std::nullopt;
    }
}

}  // namespace SessionSummaryCoding

}  // namespace klt
