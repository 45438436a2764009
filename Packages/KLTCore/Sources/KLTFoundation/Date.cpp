#include "KLTFoundation/Date.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace klt {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's civil calendar algorithms).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    int64_t year, month, day, hour, minute, second;
};

Civil civilFromSeconds(int64_t seconds) {
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t mp = (5 * dayOfYear + 2) / 153;
    int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yearOfEra + era * 400 + (month <= 2);
    return {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
}

bool isLeap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t daysInMonth(int64_t year, int64_t month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// The civil time of a date, clamped to the years 0000 to 9999.
Civil civil(Date date) {
    const double lowest = static_cast<double>(daysFromCivil(0, 1, 1)) * 86400;
    const double highest = static_cast<double>(daysFromCivil(10000, 1, 1)) * 86400 - 1;
    double seconds = std::floor(date.secondsSince1970);
    if (std::isnan(seconds) || seconds < lowest)
        seconds = std::isnan(seconds) ? 0 : lowest;
    if (seconds > highest)
        seconds = highest;
    return civilFromSeconds(static_cast<int64_t>(seconds));
}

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
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(c.year), static_cast<int>(c.month),
                  static_cast<int>(c.day), static_cast<int>(c.hour), static_cast<int>(c.minute),
                  static_cast<int>(c.second));
    return buffer;
}

}  // namespace

Date Date::now() {
    using namespace std::chrono;
    return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

Date Date::distantPast() {
    return Date{static_cast<double>(daysFromCivil(1, 1, 1)) * 86400};
}

Date Date::distantFuture() {
    return Date{static_cast<double>(daysFromCivil(4001, 1, 1)) * 86400};
}

std::optional<Date> Date::parseISO8601(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss then Z, ±HH:mm or ±HHmm
    int64_t year, month, day, hour, minute, second;
    if (text.size() < 20 || !readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month) ||
        text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour) ||
        text[13] != ':' || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::string_view zone = text.substr(19);
    int64_t offset = 0;
    if (zone != "Z") {
        int64_t zoneHour, zoneMinute;
        bool colon = zone.size() == 6 && zone[3] == ':';
        if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-') || !readDigits(zone, 1, 2, zoneHour) ||
            !readDigits(zone, colon ? 4 : 3, 2, zoneMinute) || zoneHour > 23 || zoneMinute > 59)
            return std::nullopt;
        offset = (zoneHour * 3600 + zoneMinute * 60) * (zone[0] == '-' ? -1 : 1);
    }
    int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return Date{static_cast<double>(seconds)};
}

std::string Date::iso8601() const {
    return formatted(*this, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::string Date::description() const {
    return formatted(*this, "%04d-%02d-%02d %02d:%02d:%02d +0000");
}

}  // namespace klt
