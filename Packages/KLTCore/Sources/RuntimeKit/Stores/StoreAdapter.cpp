/*
 * Tells whether a recipe's store requirements name Ubisoft Connect exactly; an absent list counts
 * as no.
 */
#include "RuntimeKit/Stores/StoreAdapter.h"

#include <algorithm>

namespace klt::StoreKind {

bool needsUbisoftConnect(const Recipe& recipe) {
    const auto& needed = recipe.store.requirements;
    return needed && std::find(needed->begin(), needed->end(), ubisoftConnect) != needed->end();
}

}  // namespace klt::StoreKind
