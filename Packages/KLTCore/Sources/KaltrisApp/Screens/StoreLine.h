#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace klt {

// The line under a card's title: the store's name, and with a known size
// " · " and the size, "ca. " before it when it is only approximate.
QString storeLine(const QString& storeName, std::optional<std::int64_t> bytes, bool approximate,
                  const QLocale& locale = QLocale());

}  // namespace klt
