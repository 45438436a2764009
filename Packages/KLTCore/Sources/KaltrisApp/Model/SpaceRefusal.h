#pragma once

#include "RuntimeKit/Stores/GameMovers.h"

#include <QLocale>

#include <string>

namespace klt {

// A move refused for lack of room, worded as the core words it but with the
// figures in the user's number format, as the app shows sizes elsewhere.
std::string spaceRefusal(const SteamGameMover::SpaceError& refusal, const QLocale& locale = QLocale());

}  // namespace klt
