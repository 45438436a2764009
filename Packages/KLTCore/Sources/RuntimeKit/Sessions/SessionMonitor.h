#pragma once

#include "KLTFoundation/Date.h"
#include "RecipeEngine/Recipe.h"
#include "RecipeEngine/Variables.h"

#include <sys/types.h>
#include <unicode/regex.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace klt {

// Measures one running game process for the launcher: on each sample its
// footprint and CPU use, the machine's swap-ins, and the matches of the
// recipe's log patterns in the text its newest log gained since the previous
// sample. Every sample becomes a line of "metrics.csv":
//
//   zeit,minute,footprint_mb,cpu_pct,swapins[,<pattern name>…]
//   21:14:03,12,6843.2,187.5,0,3,0
//
// (local "HH:mm:ss", whole minutes since the monitor was made, MiB and percent
// of one core with one decimal and a point, counts as integers). Nothing
// throws; what cannot be measured or written is left out. Used from one thread.
//
// The log is read in pieces of 1 MiB and matched line by line (each line
// without its line end), so a flooding log costs time but no memory; a line
// longer than a piece is matched a piece at a time. A line that a pattern
// cannot finish within about 50 ms counts as no match for that pattern.
class SessionMonitor {
public:
    struct Sample {
        Date time{};
        int64_t minute = 0;
        double footprintMB = 0;
        double cpuPercent = 0;  // since the previous sample; 0 for the first
        std::map<std::string, int64_t> logHits{};  // every pattern when new log text was read, else empty
        uint64_t swapIns = 0;  // since the previous sample, or since the monitor was made
        bool operator==(const Sample&) const = default;
    };

    // Writes the header into `csv` (creating its folder) unless `append` is set
    // and the file exists. Log text already there now is never counted.
    // Patterns whose expression does not compile are left out.
    SessionMonitor(pid_t pid, const std::optional<Recipe::Measurement>& measurement, const Variables& variables,
                   std::filesystem::path csv, bool append);

    // One measurement, also appended to the file; nothing when the process's
    // figures cannot be read, or when `stopped` answers true while the log is
    // matched (it is asked before every line).
    std::optional<Sample> sample(const std::function<bool()>& stopped = {});

    // Told the pattern's name whenever a line takes it past the time limit.
    void setOnTimeOut(std::function<void(const std::string& pattern)> onTimeOut) { onTimeOut_ = std::move(onTimeOut); }

    // "<name>: <n> Treffer seit letzter Probe" for every pattern whose hits
    // reach its warnPerMinute.
    std::vector<std::string> warnings(const Sample& sample) const;

private:
    struct Pattern {
        std::string name;
        std::shared_ptr<const icu::RegexPattern> regex;
        std::optional<int64_t> warnPerMinute;
    };

    std::optional<std::filesystem::path> newestLog() const;
    // Nothing when `stopped` ended the matching.
    std::optional<std::map<std::string, int64_t>> readLogHits(const std::function<bool()>& stopped);
    std::string csvLine(const Sample& sample) const;

    pid_t pid_;
    Date start_;
    std::filesystem::path csv_;
    std::vector<Pattern> patterns_;
    std::optional<std::string> logGlob_;
    std::optional<uint64_t> lastCPU_;  // nanoseconds
    std::optional<Date> lastTime_;
    std::optional<std::filesystem::path> logFile_;
    uint64_t logOffset_ = 0;
    uint64_t lastSwapIns_ = 0;
    std::function<void(const std::string&)> onTimeOut_ = [](const std::string&) {};
};

}  // namespace klt
