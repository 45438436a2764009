// The app's start-up as the benchmark measures it: the model on the data root
// of KLT_DATA_ROOT, trusting the catalog key given as the argument, and the
// library window; prints "painted" once the library page has drawn for the
// first time, then ends.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/LibraryGrid.h"
#include "KaltrisApp/Screens/LibraryRoot.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "ProbeServices.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Reports the first paint of the watched widget, after it has finished.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                std::puts("painted");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: klt-app-start <public key>\n", stderr);
        return 2;
    }
    klt::AppStyle::applyDarkScheme(application);
    klt::AppModel model(klt::bench::probeServices(argv[1]));
    klt::AppWindows windows(
        &model, [](klt::GameItem&, std::function<void()>) { return new QWidget; },
        [](klt::AppModel&) { return new QWidget; });
    FirstPaint watcher;
    windows.library()->root()->library()->installEventFilter(&watcher);
    windows.library()->show();
    return application.exec();
}
