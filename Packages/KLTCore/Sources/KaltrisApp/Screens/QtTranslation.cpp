/*
 * Loads Qt's own translation file for a locale and installs it, or returns null when none can be
 * loaded.
 */
#include "KaltrisApp/Screens/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace klt::QtTranslation {

QTranslator* install(QCoreApplication& application, const QLocale& locale) {
    auto* translator = new QTranslator(&application);
    // For de_DE this looks for qtbase_de_DE and then falls back to qtbase_de.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

}  // namespace klt::QtTranslation
