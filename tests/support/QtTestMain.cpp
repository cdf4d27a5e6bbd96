// GoogleTest entry point with a Qt application object, so tests can use
// the event loop, timers, socket notifiers and (offscreen) widgets.

#include "base/Util.h"

#include <gtest/gtest.h>

#ifdef KORVEL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    // As Korvel's own program body does: the secure connection relies on it.
    korvel::IgnoreBrokenPipes();
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
