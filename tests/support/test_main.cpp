#include <QCoreApplication>
#include <gtest/gtest.h>

#include "TestMainPaths.h"

// Every test program runs with a Qt application object, as the programs themselves do.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QTemporaryDir programFolder;
    vhtest::UseTemporaryAppPaths(programFolder);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
