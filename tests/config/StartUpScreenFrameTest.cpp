// The start-up screen on a real X server with a window manager (openbox),
// which frames the window only after it is shown: the whole window, frame
// included, is 275 pixels high with the greeting and 184 with an
// alternative text, and it stands in the middle of the screen.

#include "config/SplashScreenForm.h"

#include "tests/support/NamedChild.h"
#include "tests/support/OpenboxDesktop.h"
#include "tests/support/SettingsFileFolder.h"
#include "tests/support/WaitUntil.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace korvel {
namespace {

class StartUpScreenFrame : public ::testing::Test, protected SettingsFileFolder {
protected:
    test::OpenboxDesktop desktop_;
};

TEST_F(StartUpScreenFrame, TheFramedWindowHasTheOuterHeightsAndStandsInTheMiddle)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Two starts: the greeting, then an alternative text.
    for (const int outerHeight : {TSplashScreenForm::kHeightWithFeatures, TSplashScreenForm::kHeightWithoutFeatures}) {
        SCOPED_TRACE(outerHeight);
        TSplashScreenForm screen {IniFile(path())};
        screen.show();
        // The window system's word on the frame, not the window's own.
        const auto framed = [&] {
            const QRect frame = screen.windowHandle()->frameGeometry();
            return frame.height() > screen.height() && frame.height() == outerHeight
                && (frame.center() - middle).manhattanLength() <= 2;
        };
        EXPECT_TRUE(test::WaitUntil(framed))
            << "frame " << screen.windowHandle()->frameGeometry().height() << " high at "
            << screen.windowHandle()->frameGeometry().x() << "," << screen.windowHandle()->frameGeometry().y()
            << ", window " << screen.height();
        EXPECT_EQ(screen.width(), TSplashScreenForm::kWidth);
        // The buttons stay whole inside the window.
        EXPECT_EQ(test::NamedChild<QWidget>(screen, QStringLiteral("Panel1"))->geometry().bottom() + 1, screen.height());
        EXPECT_TRUE(screen.rect().contains(test::NamedChild<QPushButton>(screen, QStringLiteral("OkayButton"))->geometry().translated(test::NamedChild<QWidget>(screen, QStringLiteral("Panel1"))->pos())));
        screen.hide();
    }
}

} // namespace
} // namespace korvel
