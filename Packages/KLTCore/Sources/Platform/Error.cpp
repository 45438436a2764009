/*
 * Turns errno values into German text through one shared locale object, leaving the program's own
 * locale untouched; where de_DE.UTF-8 is not installed, the texts are those of the "C" locale.
 */
#include "Platform/Error.h"

#include <locale.h>
#include <clocale>
#include <cstring>

namespace klt {

namespace {

locale_t germanLocale() {
    static const locale_t locale = [] {
        locale_t german = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "de_DE.UTF-8", locale_t(nullptr));
        return german ? german : newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "C", locale_t(nullptr));
    }();
    return locale;
}

}  // namespace

std::string errnoText(int error) {
    return strerror_l(error, germanLocale());
}

SystemError systemError(const std::string& context, int error) {
    return SystemError(context + ": " + errnoText(error), error);
}

}  // namespace klt
