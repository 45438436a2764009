/*
 * Builds a language list from the environment: LANGUAGE is split at its colons and each entry
 * reduced by languageCode, and the locale variables are consulted when that yields nothing. The
 * order is kept and duplicates stay.
 */
#include "Platform/PreferredLanguages.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace klt {

namespace {

// "de_CH.UTF-8@euro" → "de-CH"; nothing for "C", "POSIX" and empty texts.
std::string languageCode(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {};
    std::string code(locale);
    std::replace(code.begin(), code.end(), '_', '-');
    return code;
}

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    std::string_view list = variable("LANGUAGE");
    while (!list.empty()) {
        size_t colon = list.find(':');
        if (std::string code = languageCode(list.substr(0, colon)); !code.empty())
            languages.push_back(code);
        // "de:en" leaves "en" after the first round and nothing after the second; an empty entry
        // between two colons gives no code and is skipped.
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    if (!languages.empty())
        return languages;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string_view locale = variable(name);
        if (locale.empty())
            continue;
        if (std::string code = languageCode(locale); !code.empty())
            languages.push_back(code);
        // The first variable with a value decides even if it names no language: LC_ALL=C beside
        // LANG=de_DE.UTF-8 gives an empty list.
        break;
    }
    return languages;
}

}  // namespace klt
