// Shared main of every test program: a settings sandbox first, then (unless
// the program was built without it) an offscreen QApplication.
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if MORVELLAN_TEST_WITH_APP
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv)
{
    testsupport::enterSandbox();
    ::setenv("QT_QPA_PLATFORM", std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
#if MORVELLAN_TEST_WITH_APP
    QApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
