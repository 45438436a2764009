/*
 * Supplies the real lookups as function objects, so callers can be given substitutes instead.
 */
#include "KaltrisApp/Model/GameLookups.h"

namespace klt {

GameLookups GameLookups::standard() {
    return {[] { return ProcessScanner::snapshot(); },
            [](const Recipe& recipe, const GameLayout& layout) { return Stores::installState(recipe, layout); }};
}

}  // namespace klt
