#pragma once

#include "KaltrisApp/Screens/LibraryRoot.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace klt {

class AppModel;
class LibraryWindow;

// The app's two windows on its one model: the library window, and the
// settings window, made at its first opening and without a parent, so that
// it stays open on its own when the library window closes. The application
// quits when its last window closes.
class AppWindows : public QObject {
    Q_OBJECT
public:
    // Makes the content of the settings window.
    using SettingsMaker = std::function<QWidget*(AppModel& model)>;

    AppWindows(AppModel* model, LibraryRoot::PageMaker makePage, SettingsMaker makeSettings, QObject* parent = nullptr);
    ~AppWindows() override;

    LibraryWindow* library() const { return library_.get(); }
    QWidget* settings() const;
    void openSettings();

private:
    AppModel* model_;
    SettingsMaker makeSettings_;
    std::unique_ptr<LibraryWindow> library_;
    QPointer<QWidget> settings_;
};

}  // namespace klt
