/*
 * Scales a byte count by thousands to the largest fitting unit, then prints it with that unit's
 * number of decimals. Rounding is considered before the unit is chosen, so that 999950 bytes
 * become "1 MB" and not "1000 KB".
 */
#include "Platform/ByteCountFormatter.h"

#include <array>
#include <charconv>
#include <cmath>

namespace klt::ByteCountFormatter {

namespace {

struct Unit {
    const char* name;
    int fractionDigits;
};

constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

// The value rounded to the digits, without trailing zeros, with a comma.
std::string decimal(double value, int fractionDigits) {
    std::array<char, 64> buffer{};
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, fractionDigits)
            .ptr;
    std::string text(buffer.data(), end);
    // Only a fraction may lose its zeros; without this test "100" would shrink to "1". With one
    // digit, "2.0" becomes "2." and then "2".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    for (char& c : text) {
        if (c == '.')
            c = ',';
    }
    return text;
}

}  // namespace

std::string fileString(std::uint64_t bytes) {
    if (bytes < 1000)
        return std::to_string(bytes) + " Byte";
    // 1234567 bytes start as 1234.567 KB, step up once to 1.234567 MB and read "1,2 MB".
    double value = double(bytes) / 1000;
    std::size_t unit = 0;
    // Step up while the rounded value would read 1000 or more.
    while (unit + 1 < units.size() && std::round(value * std::pow(10, units[unit].fractionDigits)) >=
                                          1000 * std::pow(10, units[unit].fractionDigits)) {
        value /= 1000;
        ++unit;
    }
    return decimal(value, units[unit].fractionDigits) + " " + units[unit].name;
}

}  // namespace klt::ByteCountFormatter
