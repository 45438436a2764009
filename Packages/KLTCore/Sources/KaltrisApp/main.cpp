// The desktop app: one model for the life of the process, its library window
// and its settings window; closing the last window quits.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/GameDetailView.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "KaltrisApp/Screens/SettingsView.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kaltris"));
    QApplication::setApplicationName(QStringLiteral("Kaltris"));
    klt::AppStyle::applyDarkScheme(application);

    klt::AppModel model;
    auto makePage = [&model](klt::GameItem& game, std::function<void()> back) {
        auto* page = new klt::GameDetailView(game, model);
        QObject::connect(page, &klt::GameDetailView::backRequested, page, std::move(back));
        return page;
    };
    auto makeSettings = [](klt::AppModel& model) { return new klt::SettingsView(model); };
    klt::AppWindows windows(&model, makePage, makeSettings);
    windows.library()->show();
    return application.exec();
}
