#include <QCoreApplication>
#include <gtest/gtest.h>

// The model's objects need an application object for their event loop and timers.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
