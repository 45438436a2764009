#include <gtest/gtest.h>
#include <QApplication>

// Qt's X11 platform keeps a buffer of the system's D-Bus library to the end
// of the process; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// Widgets need an application object; without a chosen platform they draw
// offscreen, so the suite also runs (and lists its tests) without a display.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
