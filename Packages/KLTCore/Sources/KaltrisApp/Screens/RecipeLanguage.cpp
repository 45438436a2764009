/*
 * Maps a locale to "de" or "en" by language alone, so de_AT gives "de".
 */
#include "KaltrisApp/Screens/RecipeLanguage.h"

namespace klt {

QString recipeLanguage(const QLocale& locale) {
    return locale.language() == QLocale::German ? QStringLiteral("de") : QStringLiteral("en");
}

}  // namespace klt
