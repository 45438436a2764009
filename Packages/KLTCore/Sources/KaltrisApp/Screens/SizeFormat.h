#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace klt {

// A byte count as shown to the user, in decimal units: "1,5 GB" from 10^9
// bytes on, else whole megabytes ("1.000 MB"). Separators come from the
// locale; halves round to even on the exact decimal value, as the platform's
// number format does, so 1 250 000 000 bytes read "1,2 GB".
QString formatSize(std::int64_t bytes, const QLocale& locale = QLocale());

// The free-space suffix of a storage location's line: " (12,3 GB frei)", or
// nothing when the free space is unknown.
QString freeText(std::optional<std::int64_t> bytes, const QLocale& locale = QLocale());

}  // namespace klt
