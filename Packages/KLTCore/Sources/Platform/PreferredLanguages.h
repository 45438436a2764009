#pragma once

#include <string>
#include <vector>

namespace klt {

// The user's languages, most preferred first, as BCP 47-like codes ("de-CH",
// "en"): the colon-separated LANGUAGE list, else the one locale of LC_ALL,
// LC_MESSAGES or LANG (the first that is set and not empty), without its
// character set and modifier. The "C" and "POSIX" locales name no language.
// Read afresh on every call.
std::vector<std::string> preferredLanguages();

}  // namespace klt
