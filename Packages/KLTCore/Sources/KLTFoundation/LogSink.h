#pragma once

#include <functional>
#include <string>

namespace klt {

// Takes one German line for the user; may be called from any thread.
using LogSink = std::function<void(const std::string& line)>;

}  // namespace klt
