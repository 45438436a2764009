/*
 * Converts between seconds since 1970 and calendar text in UTC, using the chrono calendar for the
 * day arithmetic. Parsing checks the layout, then the field ranges, and then subtracts the zone
 * offset. Both text forms go through formatted() and civil(), which clamps the value first so that
 * the later integer conversions stay in range.
 */
#include "KLTFoundation/Date.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace klt {

namespace {

namespace chrono = std::chrono;

// A proleptic Gregorian date; ok() tells whether it exists.
chrono::year_month_day civilDate(int64_t year, int64_t month, int64_t day) {
    return {chrono::year(static_cast<int>(year)), chrono::month(static_cast<unsigned>(month)),
            chrono::day(static_cast<unsigned>(day))};
}

// Seconds since 1970 at the date's midnight.
int64_t secondsOfDay(int64_t year, int64_t month, int64_t day) {
    return chrono::sys_seconds(chrono::sys_days(civilDate(year, month, day))).time_since_epoch().count();
}

struct Civil {
    int64_t year, month, day, hour, minute, second;
};

// The civil time of a date, clamped to the years 0000 to 9999.
Civil civil(Date date) {
    const double lowest = static_cast<double>(secondsOfDay(0, 1, 1));
    const double highest = static_cast<double>(secondsOfDay(10000, 1, 1)) - 1;
    // Rounding goes down before 1970 too: -0.5 becomes -1, which is 1969-12-31 23:59:59. NaN
    // becomes 0, and the infinities end at the two limits. The clamping must come before the cast
    // to int64_t, which is undefined for a double out of range.
    double seconds = std::floor(date.secondsSince1970);
    if (std::isnan(seconds) || seconds < lowest)
        seconds = std::isnan(seconds) ? 0 : lowest;
    if (seconds > highest)
        seconds = highest;
    chrono::sys_seconds time{chrono::seconds(static_cast<int64_t>(seconds))};
    // floor keeps the time of day non-negative: second -1 belongs to day -1 with 86399 seconds
    // left over, where a cast would give day 0 and -1 second.
    chrono::sys_days day = chrono::floor<chrono::days>(time);
    chrono::year_month_day ymd{day};
    chrono::hh_mm_ss clock{time - day};
    return {int(ymd.year()),       unsigned(ymd.month()),   unsigned(ymd.day()),
            clock.hours().count(), clock.minutes().count(), clock.seconds().count()};
}

// Takes exactly count ASCII digits, no sign or blank. On failure value may hold a partial result,
// so callers must not use it.
bool readDigits(std::string_view text, size_t at, size_t count, int64_t& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The civil time of a date in a printf format taking its six fields.
std::string formatted(Date date, const char* format) {
    Civil c = civil(date);
    // The clamped year has four digits, so the longer format yields 25 characters and fits.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(c.year), static_cast<int>(c.month),
                  static_cast<int>(c.day), static_cast<int>(c.hour), static_cast<int>(c.minute),
                  static_cast<int>(c.second));
    return buffer;
}

}  // namespace

Date Date::now() {
    return Date{chrono::duration<double>(chrono::system_clock::now().time_since_epoch()).count()};
}

Date Date::distantPast() {
    return Date{static_cast<double>(secondsOfDay(1, 1, 1))};
}

Date Date::distantFuture() {
    return Date{static_cast<double>(secondsOfDay(4001, 1, 1))};
}

std::optional<Date> Date::parseISO8601(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss then Z, ±HH:mm or ±HHmm
    int64_t year, month, day, hour, minute, second;
    // The size check comes first because the indexing below relies on it: 19 characters of date
    // and time plus at least one for the zone.
    if (text.size() < 20 || !readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month) ||
        text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour) ||
        text[13] != ':' || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second))
        return std::nullopt;
    // ok() turns away dates such as 30 February. Second 60 is refused as well, so leap seconds do
    // not parse.
    if (!civilDate(year, month, day).ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::string_view zone = text.substr(19);
    int64_t offset = 0;
    if (zone != "Z") {
        int64_t zoneHour, zoneMinute;
        bool colon = zone.size() == 6 && zone[3] == ':';
        // The length is tested before zone[0] is read. With a colon the minutes start at index 4,
        // without one at 3.
        if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-') || !readDigits(zone, 1, 2, zoneHour) ||
            !readDigits(zone, colon ? 4 : 3, 2, zoneMinute) || zoneHour > 23 || zoneMinute > 59)
            return std::nullopt;
        offset = (zoneHour * 3600 + zoneMinute * 60) * (zone[0] == '-' ? -1 : 1);
    }
    // A zone ahead of UTC is subtracted: 12:00:00+01:00 is 11:00:00Z.
    int64_t seconds = secondsOfDay(year, month, day) + hour * 3600 + minute * 60 + second - offset;
    return Date{static_cast<double>(seconds)};
}

std::string Date::iso8601() const {
    return formatted(*this, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::string Date::description() const {
    return formatted(*this, "%04d-%02d-%02d %02d:%02d:%02d +0000");
}

}  // namespace klt
