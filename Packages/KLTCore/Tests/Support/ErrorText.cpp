/*
 * Turns a thrown std::exception into its message for comparison; anything else thrown passes
 * through.
 */
#include "Support/ErrorText.h"

#include <exception>

namespace klt::test {

std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace klt::test
