#include "RuntimeKit/Sessions/SessionMonitor.h"

#include "KLTFoundation/Text.h"
#include "Platform/Files.h"
#include "Platform/ProcessList.h"
#include "Platform/SystemMemory.h"
#include "RecipeEngine/FileActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fstream>

namespace klt {

namespace fs = std::filesystem;

namespace {

using PatternList = std::vector<Recipe::Measurement::Pattern>;

constexpr const char* fixedColumns = "zeit,minute,footprint_mb,cpu_pct,swapins";

uint64_t swapInsNow() {
    return SystemMemory::swapIns().value_or(0);
}

// With no options: "^" and "$" match only at the ends of the line searched.
std::shared_ptr<const icu::RegexPattern> compiled(const std::string& regex) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::shared_ptr<const icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(regex), 0, where, status));
    if (U_FAILURE(status))
        return nullptr;
    return pattern;
}

constexpr size_t pieceSize = 1 << 20;
// ICU counts this limit per line in steps of its match engine, nominally
// milliseconds (about 15 ms of time here).
constexpr int32_t lineTimeLimit = 50;

// One pattern's matcher and its count in the text read for one sample.
struct LineMatcher {
    const std::string& name;
    std::unique_ptr<icu::RegexMatcher> matcher;
    int64_t count = 0;
};

// Adds the line's non-overlapping matches to every count; a line whose
// matching fails, by the time limit or otherwise, adds nothing.
void countLine(std::string_view line, std::vector<LineMatcher>& matchers,
               const std::function<void(const std::string&)>& onTimeOut) {
    // Invalid UTF-8 becomes U+FFFD.
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
    for (LineMatcher& each : matchers) {
        UErrorCode status = U_ZERO_ERROR;
        each.matcher->reset(text);
        int64_t count = 0;
        while (each.matcher->find(status))
            ++count;
        if (U_SUCCESS(status))
            each.count += count;
        else if (status == U_REGEX_TIME_OUT)
            onTimeOut(each.name);
    }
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

// Reads the file from `offset` up to its size now in pieces and passes on
// each whole line; a line longer than a piece goes on a piece at a time. An
// unfinished last line is left for the next read, so a line being written is
// never counted in halves. `offset` moves past what was passed on. Stops
// early when `line` answers false.
enum class LinesRead { none, all, stopped };
LinesRead readLines(const fs::path& file, uint64_t& offset, const std::function<bool(std::string_view)>& line) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return LinesRead::none;
    struct stat info {};
    const uint64_t end = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    std::string piece(pieceSize, '\0');
    std::string partial;
    bool goOn = true;
    bool any = false;
    for (uint64_t at = offset; goOn && at < end;) {
        ssize_t got = ::pread(fd, piece.data(), std::min<uint64_t>(pieceSize, end - at), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        at += static_cast<uint64_t>(got);
        any = true;
        std::string_view rest(piece.data(), static_cast<size_t>(got));
        for (size_t newline; goOn && (newline = rest.find('\n')) != std::string_view::npos;
             rest.remove_prefix(newline + 1)) {
            partial.append(rest.substr(0, newline));
            goOn = line(partial);
            offset += partial.size() + 1;
            partial.clear();
        }
        if (!goOn)
            break;
        partial.append(rest);
        if (partial.size() >= pieceSize) {
            goOn = line(partial);
            offset += partial.size();
            partial.clear();
        }
    }
    ::close(fd);
    return !goOn ? LinesRead::stopped : any ? LinesRead::all : LinesRead::none;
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

std::optional<SessionMonitor::Sample> SessionMonitor::sample(const std::function<bool()>& stopped) {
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
    std::optional<std::map<std::string, int64_t>> hits = readLogHits(stopped);
    if (!hits)
        return std::nullopt;
    sample.logHits = std::move(*hits);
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

std::optional<std::map<std::string, int64_t>> SessionMonitor::readLogHits(const std::function<bool()>& stopped) {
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
    if (!status || static_cast<uint64_t>(status->size) == logOffset_)
        return hits;
    std::vector<LineMatcher> matchers;
    for (const Pattern& pattern : patterns_) {
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern.regex->matcher(error));
        if (matcher)
            matcher->setTimeLimit(lineTimeLimit, error);
        if (matcher && U_SUCCESS(error))
            matchers.push_back({pattern.name, std::move(matcher)});
    }
    LinesRead read = readLines(*logFile_, logOffset_, [&](std::string_view line) {
        if (stopped && stopped())
            return false;
        countLine(line, matchers, onTimeOut_);
        return true;
    });
    if (read == LinesRead::stopped)
        return std::nullopt;
    if (read == LinesRead::none)
        return hits;
    for (const LineMatcher& each : matchers)
        hits[each.name] = each.count;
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
