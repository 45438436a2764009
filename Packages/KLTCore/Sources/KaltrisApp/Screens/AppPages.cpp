/*
 * Supplies the factories that turn the app model into window content; the page maker keeps a
 * reference to the model, which must therefore outlive the maker and its pages.
 */
#include "KaltrisApp/Screens/AppPages.h"

#include "KaltrisApp/Screens/GameDetailView.h"
#include "KaltrisApp/Screens/SettingsView.h"

namespace klt::AppPages {

LibraryRoot::PageMaker gamePage(AppModel& model) {
    return [&model](GameItem& game, std::function<void()> back) -> QWidget* {
        auto* page = new GameDetailView(game, model);
        QObject::connect(page, &GameDetailView::backRequested, page, std::move(back));
        return page;
    };
}

AppWindows::SettingsMaker storageSettings() {
    return [](AppModel& model) -> QWidget* { return new SettingsView(model); };
}

}  // namespace klt::AppPages
