#pragma once

#include "KaltrisApp/Screens/DetailFacts.h"

namespace klt::test {

// A movable Steam game titled "Spiel" in the given phase, nothing else known.
inline DetailFacts steamGameFacts(GamePhase::Phase phase = GamePhase::Ready{}) {
    DetailFacts facts;
    facts.phase = std::move(phase);
    facts.title = "Spiel";
    facts.storeKind = "steam";
    facts.storeName = "Steam";
    facts.canMove = true;
    return facts;
}

}  // namespace klt::test
