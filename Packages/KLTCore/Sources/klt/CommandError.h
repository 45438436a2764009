#pragma once

#include "Platform/Error.h"

namespace klt {

// A failure the tool detects itself: a missing argument, an unknown command
// or game. what() is the complete German message.
struct CommandError : Error {
    using Error::Error;
};

}  // namespace klt
