/*
 * Builds the main window from the navigation stack and an app menu, then sizes and centres it.
 * Page changes in the stack drive the window title, while the menu acts on the model, the settings
 * callback and the application's windows.
 */
#include "KaltrisApp/Screens/LibraryWindow.h"

#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/LibraryGrid.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>

namespace klt {

LibraryWindow::LibraryWindow(AppModel* model, LibraryRoot::PageMaker makePage, std::function<void()> openSettings,
                             QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Kaltris"));
    // `openSettings` is copied here, not moved, because the menu below needs it too.
    root_ = new LibraryRoot(model, std::move(makePage), openSettings);
    // The minimum is the content's; the window adds its menu bar.
    root_->setMinimumSize(1080, 700);
    setCentralWidget(root_);
    // A game's page names the window after its game, as its navigation title.
    connect(root_, &QStackedWidget::currentChanged, this, [this] {
        QWidget* page = root_->currentWidget();
        // The library page and a page without a title of its own both fall back to "Kaltris".
        QString title = page == root_->library() ? QString() : page->windowTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Kaltris") : title);
    });
    addAppMenu(model, openSettings);
    // Comes after the menu is added, so that the hint includes the menu bar, and before the
    // centring, which uses the resulting size. On a 1920 × 1040 area at the origin the centre is
    // (959, 519), so a 1080 × 730 window moves to (419, 154).
    resize(minimumSizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void LibraryWindow::addAppMenu(AppModel* model, const std::function<void()>& openSettings) {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Kaltris"));
    QAction* reload = menu->addAction(tr("Katalog neu laden"));
    reload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    reload->setShortcutContext(Qt::WindowShortcut);
    connect(reload, &QAction::triggered, model, &AppModel::reload);
    QAction* settings = menu->addAction(tr("Einstellungen …"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, openSettings);
    menu->addSeparator();
    QAction* quit = menu->addAction(tr("Beenden"));
    quit->setShortcut(QKeySequence::Quit);
    // Closing the windows gives each one its close event, which a direct quit of the event loop
    // would not wait for.
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
}

}  // namespace klt
