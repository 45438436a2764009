#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// The model's objects need an application object for their event loop and timers.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    // Items write their user defaults at every change: never into the user's own.
    QTemporaryDir userDefaults;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userDefaults.path());
    return RUN_ALL_TESTS();
}
