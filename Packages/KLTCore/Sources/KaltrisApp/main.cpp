// The desktop app: one model for the life of the process, its library window
// and its settings window; closing the last window quits.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/LibraryWindow.h"

#include <QApplication>

namespace {

// The game page: the game's detail page once it is built.
QWidget* makeGamePage(klt::GameItem&, std::function<void()>) {
    return new QWidget;
}

// The settings window's content: the storage-location settings once they are built.
QWidget* makeSettings(klt::AppModel&) {
    auto* settings = new QWidget;
    settings->resize(560, 420);
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kaltris"));
    QApplication::setApplicationName(QStringLiteral("Kaltris"));
    klt::AppStyle::applyDarkScheme(application);

    klt::AppModel model;
    klt::AppWindows windows(&model, makeGamePage, makeSettings);
    windows.library()->show();
    return application.exec();
}
