#pragma once

#include "KaltrisApp/Screens/LibraryRoot.h"

#include <QMainWindow>

#include <functional>

namespace klt {

class AppModel;

// The main window "Kaltris" (its content at least 1080 × 700, centred on its screen)
// around the library, with the app menu: "Katalog neu laden" (Ctrl+R)
// rebuilds the list from the cached catalog without downloading,
// "Einstellungen …" opens the settings window, "Beenden" quits.
class LibraryWindow : public QMainWindow {
    Q_OBJECT
public:
    LibraryWindow(AppModel* model, LibraryRoot::PageMaker makePage, std::function<void()> openSettings,
                  QWidget* parent = nullptr);

    LibraryRoot* root() const { return root_; }

private:
    void addAppMenu(AppModel* model, const std::function<void()>& openSettings);

    LibraryRoot* root_ = nullptr;
};

}  // namespace klt
