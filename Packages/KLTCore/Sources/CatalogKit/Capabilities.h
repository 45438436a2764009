#pragma once

#include "KLTFoundation/SemVer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace klt {

struct GameEntry;

// What this build is (its version and the capability names it implements),
// and whether a catalog entry or recipe written for some version and feature
// set can be used by it.
namespace Capabilities {

// The application's version for these checks: 0.1.8.
const SemVer& appVersion();

// The capability names this build implements ("store.steam", "action.run", …);
// membership is exact, case-sensitive.
const std::unordered_set<std::string>& supported();

// Usable once the application is updated: minVersion is set when the
// application is too old; missing lists the required names it lacks, sorted.
struct NeedsAppUpdate {
    std::optional<SemVer> minVersion;
    std::vector<std::string> missing;
    bool operator==(const NeedsAppUpdate&) const = default;
};

// Written in a schema newer than this application reads.
struct UnsupportedSchema {
    int64_t schemaVersion = 0;
    bool operator==(const UnsupportedSchema&) const = default;
};

struct Ok {
    bool operator==(const Ok&) const = default;
};

using Verdict = std::variant<NeedsAppUpdate, UnsupportedSchema, Ok>;

// A too-new schema wins over everything else; then a too-old application
// (with whatever names are missing), then missing names alone. Pure.
Verdict check(int64_t schemaVersion, const SemVer& minAppVersion, const std::vector<std::string>& required,
              const SemVer& appVersion, const std::unordered_set<std::string>& supported, int64_t maxSchema);

// The check of a declaration (a recipe's schema, minimum version and names)
// against this build, schema 1 being the newest it reads.
Verdict check(int64_t schemaVersion, const SemVer& minAppVersion, const std::vector<std::string>& required);

// The same for a catalog entry's schemaVersion, minAppVersion and requiredCapabilities.
Verdict check(const GameEntry& entry);

}  // namespace Capabilities

}  // namespace klt
