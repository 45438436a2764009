#pragma once

#include <functional>
#include <string>

namespace klt::test {

// The text of the exception the action throws, or "(no error)".
std::string errorText(const std::function<void()>& action);

}  // namespace klt::test
