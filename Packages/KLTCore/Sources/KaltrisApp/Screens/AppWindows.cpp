/*
 * Keeps the library window from construction on and makes the settings window on demand, through
 * the callback handed to the library window.
 */
#include "KaltrisApp/Screens/AppWindows.h"

#include "KaltrisApp/Screens/LibraryWindow.h"

namespace klt {

AppWindows::AppWindows(AppModel* model, LibraryRoot::PageMaker makePage, SettingsMaker makeSettings, QObject* parent)
    : QObject(parent),
      model_(model),
      makeSettings_(std::move(makeSettings)),
      library_(std::make_unique<LibraryWindow>(model, std::move(makePage), [this] { openSettings(); })) {}

AppWindows::~AppWindows() {
    // No parent deletes this window; if it is already gone, the pointer is null and nothing
    // happens.
    delete settings_;
}

QWidget* AppWindows::settings() const {
    return settings_;
}

void AppWindows::openSettings() {
    if (!settings_) {
        settings_ = makeSettings_(*model_);
        settings_->setParent(nullptr);
        settings_->setWindowTitle(tr("Einstellungen"));
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

}  // namespace klt
