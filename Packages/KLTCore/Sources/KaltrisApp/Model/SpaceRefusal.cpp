#include "KaltrisApp/Model/SpaceRefusal.h"

namespace klt {

namespace {

std::string gigabytes(int64_t bytes, const QLocale& locale) {
    return locale.toString(static_cast<double>(bytes) / 1e9, 'f', 1).toStdString() + " GB";
}

}  // namespace

std::string spaceRefusal(const SteamGameMover::SpaceError& refusal, const QLocale& locale) {
    return "Zu wenig Platz am Ziel: " + gigabytes(refusal.neededBytes, locale) + " nötig, " +
           gigabytes(refusal.freeBytes, locale) + " frei";
}

}  // namespace klt
