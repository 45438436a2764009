#include "RuntimeKit/Sessions/SessionMonitor.h"

#include "KLTFoundation/Text.h"
#include "Platform/Files.h"
#include "Platform/ProcessList.h"
#include "Platform/SystemMemory.h"
#include "RecipeEngine/FileActions.h"

#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>

namespace klt {

namespace fs = std::filesystem;

namespace {

using PatternList = std::vector<Recipe::Measurement::Pattern>;

constexpr const char* fixedColumns = "zeit,minute,footprint_mb,cpu_pct,swapins";

uint64_t swapInsNow() {
    return SystemMemory::swapIns().value_or(0);
}

// With no options: "^" and "$" match only at the ends of the text, "." no line end.
std::shared_ptr<const icu::RegexPattern> compiled(const std::string& regex) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::shared_ptr<const icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(regex), 0, where, status));
    if (U_FAILURE(status))
        return nullptr;
    return pattern;
}

int64_t countMatches(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    int64_t count = 0;
    while (U_SUCCESS(status) && matcher->find(status))
        ++count;
    return count;
}

// The local wall-clock time "HH:mm:ss".
std::string clockTime(Date time) {
    std::time_t seconds = static_cast<std::time_t>(std::floor(time.secondsSince1970));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// What the file gained past `offset`; empty when it cannot be read.
std::string readFrom(const fs::path& file, uint64_t offset) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

SessionMonitor::SessionMonitor(pid_t pid, const std::optional<Recipe::Measurement>& measurement,
                               const Variables& variables, fs::path csv, bool append)
    : pid_(pid), start_(Date::now()), csv_(std::move(csv)), lastSwapIns_(swapInsNow()) {
    if (measurement) {
        if (measurement->logGlob) {
            try {
                logGlob_ = variables.resolve(*measurement->logGlob);
            } catch (const Variables::UnresolvedError&) {
                // A log that cannot be named is not followed.
            }
        }
        for (const Recipe::Measurement::Pattern& pattern : measurement->patterns.value_or(PatternList{})) {
            if (std::shared_ptr<const icu::RegexPattern> regex = compiled(pattern.regex))
                patterns_.push_back({pattern.name, std::move(regex), pattern.warnPerMinute});
        }
    }
    std::string header = fixedColumns;
    for (const Pattern& pattern : patterns_)
        header += "," + pattern.name;
    header += "\n";
    std::error_code ignored;
    fs::create_directories(csv_.parent_path(), ignored);
    if (!append || !Files::exists(csv_))
        std::ofstream(csv_, std::ios::binary | std::ios::trunc) << header;
    logFile_ = newestLog();
    if (logFile_) {
        std::optional<Files::Status> status = Files::status(*logFile_);
        logOffset_ = status ? static_cast<uint64_t>(status->size) : 0;
    }
}

std::optional<SessionMonitor::Sample> SessionMonitor::sample() {
    std::optional<ProcessList::Usage> usage = ProcessList::usage(pid_);
    if (!usage)
        return std::nullopt;
    Sample sample;
    sample.time = Date::now();
    if (lastCPU_ && lastTime_ && sample.time > *lastTime_) {
        double cpuSeconds = static_cast<double>(usage->cpuNanoseconds - *lastCPU_) / 1e9;
        sample.cpuPercent = cpuSeconds / (sample.time - *lastTime_).count() * 100;
    }
    lastCPU_ = usage->cpuNanoseconds;
    lastTime_ = sample.time;
    sample.logHits = readLogHits();
    uint64_t swapIns = swapInsNow();
    sample.swapIns = swapIns - lastSwapIns_;
    lastSwapIns_ = swapIns;
    sample.minute = static_cast<int64_t>((sample.time - start_).count() / 60);
    sample.footprintMB = static_cast<double>(usage->footprintBytes) / (1024.0 * 1024.0);
    // Opened per line, and only when it exists: no lines without their header.
    if (Files::exists(csv_))
        std::ofstream(csv_, std::ios::binary | std::ios::app) << csvLine(sample);
    return sample;
}

std::vector<std::string> SessionMonitor::warnings(const Sample& sample) const {
    std::vector<std::string> result;
    for (const Pattern& pattern : patterns_) {
        auto hits = sample.logHits.find(pattern.name);
        if (pattern.warnPerMinute && hits != sample.logHits.end() && hits->second >= *pattern.warnPerMinute)
            result.push_back(pattern.name + ": " + std::to_string(hits->second) + " Treffer seit letzter Probe");
    }
    return result;
}

std::optional<fs::path> SessionMonitor::newestLog() const {
    if (!logGlob_)
        return std::nullopt;
    std::optional<fs::path> newest;
    auto newestDate = std::chrono::sys_time<std::chrono::nanoseconds>::min();
    for (const std::string& path : FileActions::expandGlob(*logGlob_)) {
        std::optional<Files::Status> status = Files::status(path);
        auto modified = status ? status->modified : std::chrono::sys_time<std::chrono::nanoseconds>::min();
        // Only a strictly later date replaces the choice, so ties keep the earlier path.
        if (!newest || modified > newestDate) {
            newest = path;
            newestDate = modified;
        }
    }
    return newest;
}

std::map<std::string, int64_t> SessionMonitor::readLogHits() {
    std::map<std::string, int64_t> hits;
    std::optional<fs::path> newest = newestLog();
    if (!newest)
        return hits;
    if (newest != logFile_) {
        logFile_ = newest;
        logOffset_ = 0;
    }
    // A log rewritten from its start (a game that truncates it when it starts) is read again from there.
    std::optional<Files::Status> status = Files::status(*logFile_);
    if (status && static_cast<uint64_t>(status->size) < logOffset_)
        logOffset_ = 0;
    std::string added = readFrom(*logFile_, logOffset_);
    if (added.empty())
        return hits;
    logOffset_ += added.size();
    // Invalid UTF-8 becomes U+FFFD.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(added);
    for (const Pattern& pattern : patterns_)
        hits[pattern.name] = countMatches(*pattern.regex, text);
    return hits;
}

std::string SessionMonitor::csvLine(const Sample& sample) const {
    std::string line = clockTime(sample.time) + "," + std::to_string(sample.minute) + "," +
                       Text::fixed(sample.footprintMB, 1) + "," + Text::fixed(sample.cpuPercent, 1) + "," +
                       std::to_string(sample.swapIns);
    for (const Pattern& pattern : patterns_) {
        auto hits = sample.logHits.find(pattern.name);
        line += "," + std::to_string(hits == sample.logHits.end() ? 0 : hits->second);
    }
    return line + "\n";
}

}  // namespace klt
