#include <gtest/gtest.h>
#include <QApplication>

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
