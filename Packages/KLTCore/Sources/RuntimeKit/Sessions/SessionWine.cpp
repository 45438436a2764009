/*
 * Binds both callables to the session by reference, so it must outlive the result.
 */
#include "RuntimeKit/Sessions/SessionWine.h"

#include "RuntimeKit/Sessions/GameSession.h"

namespace klt {

SessionWine SessionWine::of(const GameSession& session) {
    return {[&session] { return session.plan(); }, [&session](std::stop_token stop) { session.killAll(stop); }};
}

}  // namespace klt
