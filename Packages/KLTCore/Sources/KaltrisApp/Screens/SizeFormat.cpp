/*
 * Turns byte counts into display text using integer arithmetic only, so that exact halves are
 * recognised as such.
 */
#include "KaltrisApp/Screens/SizeFormat.h"

namespace klt {

namespace {

// `value` / `unit`, rounded to a whole number, halves to even.
std::int64_t roundedQuotient(std::int64_t value, std::int64_t unit) {
    std::int64_t quotient = value / unit;
    std::int64_t twiceRest = (value % unit) * 2;  // below 2 * 10^9: no overflow
    // 1 250 000 000 bytes in tenths of a GB give 12 and an exact half, and 12 is even, so it
    // stays; 1 350 000 000 give 13 and a half and become 14.
    if (twiceRest > unit || (twiceRest == unit && quotient % 2 != 0)) {
        ++quotient;
    } else if (twiceRest < -unit || (twiceRest == -unit && quotient % 2 != 0)) {
        --quotient;
    }
    return quotient;
}

}  // namespace

QString formatSize(std::int64_t bytes, const QLocale& locale) {
    // The unit is chosen before rounding: 999 999 999 bytes become 1000 MB, not 1,0 GB.
    if (bytes >= 1'000'000'000) {
        std::int64_t tenths = roundedQuotient(bytes, 100'000'000);
        return locale.toString(static_cast<qlonglong>(tenths / 10)) + locale.decimalPoint() +
               QString::number(tenths % 10) + QStringLiteral(" GB");
    }
    return locale.toString(static_cast<qlonglong>(roundedQuotient(bytes, 1'000'000))) + QStringLiteral(" MB");
}

QString freeText(std::optional<std::int64_t> bytes, const QLocale& locale) {
    if (!bytes) {
        return {};
    }
    return QStringLiteral(" (") + formatSize(*bytes, locale) + QStringLiteral(" frei)");
}

}  // namespace klt
