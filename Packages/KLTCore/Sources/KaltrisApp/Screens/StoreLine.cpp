/*
 * Joins a store name with an optional size, which formatSize() words.
 */
#include "KaltrisApp/Screens/StoreLine.h"

#include "KaltrisApp/Screens/SizeFormat.h"

#include <QCoreApplication>

namespace klt {

QString storeLine(const QString& storeName, std::optional<std::int64_t> bytes, bool approximate,
                  const QLocale& locale) {
    // Without a size the approximate flag has no effect.
    if (!bytes) {
        return storeName;
    }
    QString line = storeName + QStringLiteral(" · ");
    if (approximate) {
        line += QCoreApplication::translate("GameCard", "ca. ");
    }
    return line + formatSize(*bytes, locale);
}

}  // namespace klt
