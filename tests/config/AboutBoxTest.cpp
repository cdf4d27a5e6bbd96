// The about box: the version it is given after "Version ", no close box,
// OK (or Enter) closes it, and its web button opens the maker's page.

#include "base/VersionInfo.h"
#include "config/AboutBox.h"
#include "config/MakerHomePage.h"

#include "tests/config/ModalDriver.h"
#include "tests/support/NamedChild.h"
#include "tests/support/UrlCatcher.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(AboutBoxTest, ShowsTheVersionTextAfterVersion)
{
    EXPECT_EQ(test::NamedChild<QLabel>(TAboutBox(QStringLiteral("1.1.0.42")), QStringLiteral("Version"))->text(), QStringLiteral("Version 1.1.0.42"));
    // This test program is built without version strings.
    EXPECT_EQ(test::NamedChild<QLabel>(TAboutBox(ReadFileVersion()), QStringLiteral("Version"))->text(), QStringLiteral("Version No Version Information Found"));
}

TEST(AboutBoxTest, HasNoCloseBoxAndClosesWithOkOrEnter)
{
    TAboutBox box(QStringLiteral("1.1.0.42"));
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(test::NamedChild<QPushButton>(box, QStringLiteral("OKButton"))->isDefault());

    test::ModalDriver pressEnter([](QWidget* modal) { test::PressKey(modal, Qt::Key_Return); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);

    test::UrlCatcher browser;
    test::ModalDriver pressWebThenOk([&](QWidget*) {
        test::NamedChild<QPushButton>(box, QStringLiteral("WebButton"))->click();
        test::NamedChild<QPushButton>(box, QStringLiteral("OKButton"))->click();
    });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_EQ(browser.opened, QList<QUrl> { MakersHomePage() });
}

} // namespace
} // namespace korvel
