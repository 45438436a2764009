#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

// Qt's own texts (the folder panel, the text fields' context menus) in the
// user's language, from the system's Qt translations.
namespace klt::QtTranslation {

// Installs the translation for `locale` into the application, which owns it;
// nothing when the system has none for that language (English stays).
QTranslator* install(QCoreApplication& application, const QLocale& locale = QLocale());

}  // namespace klt::QtTranslation
