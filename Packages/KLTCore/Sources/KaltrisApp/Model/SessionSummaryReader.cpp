/*
 * Finds the newest session folder with enough measurements and reduces its CSV text to one
 * summary. latestOnDisk goes through the folders from the newest name down, takes the longest
 * measurement text of each and hands the first sufficient one to summarize. That splits the text
 * into rows and evaluates the columns by their header names. Start and folder are filled in
 * afterwards, because they come from the folder and not from the text.
 */
#include "KaltrisApp/Model/SessionSummaryReader.h"

#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"
#include "Platform/Files.h"
#include "RuntimeKit/Sessions/Launcher.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace klt::SessionSummaryReader {

namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::string_view>;

constexpr int64_t warningHits = 100;

// Fields at every comma, empty ones kept.
Row fields(std::string_view line) {
    // The fields are views into the line, so the measurement text must outlive the rows. "a,,b"
    // gives three fields, and a trailing comma adds an empty last one.
    Row row;
    for (;;) {
        size_t comma = line.find(',');
        row.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos)
            return row;
        line.remove_prefix(comma + 1);
    }
}

// A finite number in the C form ("12", "-3.5", "1e3", an optional "+").
std::optional<double> realNumber(std::string_view text) {
    // from_chars refuses a leading plus, so it is dropped first. "+-3" keeps its plus and is
    // therefore refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text, so "12x" is refused; from_chars would accept "inf" and
    // "nan", which the last test rules out.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Cells that are not numbers are left out instead of counting as 0, so they do not pull down a
// mean. Indexing the row is valid only because summarize keeps just the rows that are as long as
// the header.
std::vector<double> columnValues(const Row& header, const std::vector<Row>& rows, std::string_view name) {
    std::vector<double> values;
    auto column = std::find(header.begin(), header.end(), name);
    if (column == header.end())
        return values;
    size_t index = static_cast<size_t>(column - header.begin());
    for (const Row& row : rows)
        if (std::optional<double> value = realNumber(row[index]))
            values.push_back(*value);
    return values;
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Whole minutes, held inside the integer range.
int64_t wholeMinutes(double minutes) {
    // Lies just below the largest int64_t (about 9.22e18), since converting a double beyond that
    // range is undefined.
    constexpr double limit = 9.2e18;
    return static_cast<int64_t>(std::clamp(std::trunc(minutes), -limit, limit));
}

bool isMeasurementColumn(std::string_view name) {
    return name == "zeit" || name == "minute" || name == "footprint_mb" || name == "cpu_pct" || name == "swapins";
}

// Counts code points by skipping UTF-8 continuation bytes: "ä" takes two bytes and counts as one.
// longestMetrics checks the encoding beforehand.
size_t characters(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A folder that cannot be opened gives an empty list, and an error on the way keeps what was found
// so far. Directory order is unspecified, so the sort is what makes ties in longestMetrics
// repeatable.
std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

bool isMeasurementFile(const std::string& name) {
    return name.starts_with("metrics") && name.ends_with(".csv") && name != "metrics-sample.csv";
}

// The longest readable measurement text of a folder; the first of equal length wins.
std::optional<std::string> longestMetrics(const fs::path& folder) {
    std::optional<std::string> longest;
    size_t longestLength = 0;
    for (const fs::path& file : entries(folder)) {
        if (!isMeasurementFile(file.filename().string()))
            continue;
        std::optional<std::string> text = Files::readText(file);
        if (!text || !UTF8::isValid(*text))
            continue;
        size_t length = characters(*text);
        // Testing for a first text separately lets even an empty file be taken, whose length 0
        // would not exceed the initial 0.
        if (!longest || length > longestLength) {
            longestLength = length;
            longest = std::move(text);
        }
    }
    return longest;
}

// The start the folder's name carries; for a name of another form the
// folder's creation time, else now.
Date startOf(const fs::path& folder) {
    if (std::optional<Date> named = Launcher::sessionFolderStart(folder.filename().string()))
        return *named;
    auto created = Files::creationTime(folder);
    if (!created)
        return Date::now();
    return Date{std::chrono::duration<double>(created->time_since_epoch()).count()};
}

}  // namespace

SessionSummary summarize(std::string_view metrics) {
    std::vector<std::string_view> lines = Text::nonEmptyLines(metrics);
    SessionSummary summary;
    if (lines.empty())
        return summary;
    Row header = fields(lines.front());
    std::vector<Row> rows;
    // A row of another length, such as a line cut off in the middle, could not be matched to the
    // header's columns.
    for (auto line = lines.begin() + 1; line != lines.end(); ++line)
        if (Row row = fields(*line); row.size() == header.size())
            rows.push_back(std::move(row));

    summary.minutes = wholeMinutes(largest(columnValues(header, rows, "minute")));
    summary.maxFootprintMB = largest(columnValues(header, rows, "footprint_mb"));
    std::vector<double> cpu = columnValues(header, rows, "cpu_pct");
    double cpuSum = 0;
    for (double value : cpu)
        cpuSum += value;
    summary.avgCPU = cpu.empty() ? 0 : cpuSum / static_cast<double>(cpu.size());
    for (const Row& row : rows)
        for (size_t index = 0; index < header.size(); ++index)
            if (!isMeasurementColumn(header[index]))
                if (std::optional<int64_t> hits = Text::decimalInteger(row[index]); hits && *hits >= warningHits)
                    ++summary.warnings;
    return summary;
}

std::optional<SessionSummary> latestOnDisk(const GameLayout& layout) {
    std::vector<fs::path> sessions;
    for (const fs::path& entry : entries(layout.logs()))
        if (entry.filename().string().starts_with("session-"))
            sessions.push_back(entry);
    // Names compare as text, so newest first holds as long as the start time in them sorts that
    // way.
    std::sort(sessions.begin(), sessions.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() > b.filename().string(); });
    for (const fs::path& folder : sessions) {
        std::optional<std::string> metrics = longestMetrics(folder);
        // Four lines are the minimum, the header and three rows. They are counted before summarize
        // drops rows of the wrong length.
        if (!metrics || Text::nonEmptyLines(*metrics).size() <= 3)
            continue;
        SessionSummary summary = summarize(*metrics);
        summary.start = startOf(folder);
        summary.folder = folder.string();
        return summary;
    }
    return std::nullopt;
}

}  // namespace klt::SessionSummaryReader
