/*
 * Words a refused move as a German message with the needed and the free space.
 */
#include "KaltrisApp/Model/SpaceRefusal.h"

namespace klt {

namespace {

std::string gigabytes(int64_t tenths, const QLocale& locale) {
    // 12345 tenths split into 1234 and 5, which a German locale shows as "1.234,5 GB".
    return (locale.toString(static_cast<qlonglong>(tenths / 10)) + locale.decimalPoint() +
            QString::number(tenths % 10) + QStringLiteral(" GB"))
        .toStdString();
}

}  // namespace

std::string spaceRefusal(const SteamGameMover::SpaceError& refusal, const QLocale& locale) {
    return "Zu wenig Platz am Ziel: " + gigabytes(refusal.neededTenths, locale) + " nötig, " +
           gigabytes(refusal.freeTenths, locale) + " frei";
}

}  // namespace klt
