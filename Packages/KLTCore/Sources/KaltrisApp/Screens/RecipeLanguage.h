#pragma once

#include <QLocale>
#include <QString>

namespace klt {

// Which entry of a recipe's per-language texts the game page shows: "de"
// under a German locale, else "en". Asked anew at each use.
QString recipeLanguage(const QLocale& locale = QLocale());

}  // namespace klt
