// The desktop app: one model for the life of the process, its library window
// and its settings window; closing the last window quits.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppPages.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "KaltrisApp/Screens/QtTranslation.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kaltris"));
    QApplication::setApplicationName(QStringLiteral("Kaltris"));
    klt::QtTranslation::install(application);
    klt::AppStyle::applyDarkScheme(application);

    klt::AppModel model;
    klt::AppWindows windows(&model, klt::AppPages::gamePage(model), klt::AppPages::storageSettings());
    windows.library()->show();
    return application.exec();
}
