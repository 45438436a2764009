#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace klt {

// A point in time: seconds since 1970-01-01T00:00:00Z as a double, so the
// distant past plus any finite span, even the largest double, neither
// overflows nor wraps; it saturates like any double.
struct Date {
    double secondsSince1970 = 0;

    static Date now();
    static Date distantPast();  // 0001-01-01T00:00:00Z
    static Date distantFuture();  // 4001-01-01T00:00:00Z

    // A span of time, in seconds as a double like the date.
    using Span = std::chrono::duration<double>;

    Date operator+(Span span) const { return Date{secondsSince1970 + span.count()}; }
    Date operator-(Span span) const { return Date{secondsSince1970 - span.count()}; }
    Span operator-(Date other) const { return Span(secondsSince1970 - other.secondsSince1970); }
    auto operator<=>(const Date&) const = default;

    // ISO 8601 internet date-time with whole seconds and a zone: "Z" or
    // "+01:00" / "-0130". Nothing for any other text (fractional seconds too).
    static std::optional<Date> parseISO8601(std::string_view text);
    // "2026-03-01T12:00:00Z": UTC, seconds rounded down; years outside
    // 0000…9999 are clamped to them.
    std::string iso8601() const;
    // "2026-03-01 12:00:00 +0000", the form messages show.
    std::string description() const;
};

}  // namespace klt
