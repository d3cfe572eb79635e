#include <QApplication>
#include <gtest/gtest.h>

#include "TestMainPaths.h"

// Window tests run with a QApplication; the test script selects the offscreen platform.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QTemporaryDir programFolder;
    vhtest::UseTemporaryAppPaths(programFolder);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
