/*
 * Copies the process's environment into a map, and tests a locale by loading it as a separate
 * object, which leaves the program's own locale unchanged.
 */
#include "Platform/ProcessEnvironment.h"

#include <locale.h>
#include <unistd.h>

namespace klt::ProcessEnvironment {

std::map<std::string, std::string> current() {
    std::map<std::string, std::string> values;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        size_t equals = text.find('=');
        // The first "=" splits the entry: "A=b=c" gives "A" and "b=c". For a repeated name emplace
        // keeps the first value.
        if (equals != std::string::npos && equals > 0)
            values.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return values;
}

bool hasLocale(const std::string& name) {
    locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), locale_t(0));
    if (locale == locale_t(0))
        return false;
    freelocale(locale);
    return true;
}

}  // namespace klt::ProcessEnvironment
