// The start-up screen as a user sees it on successive starts: the greeting
// with its six feature lines and the full height, an alternative text on
// the shorter screen, the button panel at the bottom of both, and the
// designed layout with an empty text when the settings file refuses a write.

#include "config/MakerHomePage.h"
#include "config/SplashScreenForm.h"
#include "base/MessageBox.h"

#include "tests/config/ModalDriver.h"
#include "tests/support/NamedChild.h"
#include "tests/support/SettingsFileFolder.h"
#include "tests/support/UrlCatcher.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvel {
namespace {

class SplashScreenFormTest : public ::testing::Test, protected SettingsFileFolder {
protected:
    void SetUp() override
    {
        previous_ = SetMessageBoxHandler([this](const QString& text, const QString&) { messages_ << text; });
    }
    void TearDown() override { SetMessageBoxHandler(previous_); }

    // What one start shows; the height is the whole window's, frame
    // included.
    struct Shown {
        QString text;
        int height;
        int visibleFeatureLines;
        int panelBottom;
    };
    static Shown showOnce(TSplashScreenForm& screen)
    {
        screen.show();
        Shown shown {test::NamedChild<QLabel>(screen, QStringLiteral("MainTextLabel"))->text(), screen.frameGeometry().height(), 0,
                     test::NamedChild<QWidget>(screen, QStringLiteral("Panel1"))->geometry().bottom() + 1 + screen.frameGeometry().height() - screen.height()};
        for (int n = 1; n <= 6; ++n) {
            const QLabel* line = test::NamedChild<QLabel>(screen, QStringLiteral("FeatureLine%1").arg(n));
            shown.visibleFeatureLines += line->isVisibleTo(&screen) ? 1 : 0;
        }
        screen.hide();
        return shown;
    }

    QStringList messages_;
    MessageBoxHandler previous_;
};

TEST_F(SplashScreenFormTest, StartsAlternateTheGreetingWithTheShorterAlternativeScreens)
{
    TSplashScreenForm screen {IniFile(path())};
    struct Expected {
        int text;
        int height;
        int featureLines;
    };
    const Expected starts[] = {{0, 275, 6}, {1, 184, 0}, {0, 275, 6}, {2, 184, 0}};
    for (const Expected& expected : starts) {
        const Shown shown = showOnce(screen);
        EXPECT_EQ(shown.text, SplashText(expected.text));
        EXPECT_EQ(shown.height, expected.height);
        EXPECT_EQ(shown.visibleFeatureLines, expected.featureLines);
        EXPECT_EQ(shown.panelBottom, expected.height) << "the buttons stay at the bottom edge";
    }
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(readRaw(), QByteArray("[Settings]\nDisplayMainTextInSplashScreen=1\nDisplayAltTextInSplashScreen=3\n"));
}

TEST_F(SplashScreenFormTest, TheTextsAreOursAndTheAlternativesNameTheMakersAddress)
{
    EXPECT_FALSE(SplashText(0).isEmpty());
    for (const QString& line : SplashFeatureLines())
        EXPECT_FALSE(line.isEmpty());
    for (int text = 1; text <= 6; ++text)
        EXPECT_TRUE(SplashText(text).contains(MakerAddress())) << text;
    // Korvel checks several mailboxes: the greeting and its first line say so.
    EXPECT_TRUE(SplashText(0).contains(QStringLiteral("mailboxes")));
    EXPECT_TRUE(SplashFeatureLines()[0].contains(QStringLiteral("POP3 and IMAP mail")));
}

TEST_F(SplashScreenFormTest, ARefusedWriteShowsTheMessageAndTheDesignedLayoutWithAnEmptyText)
{
    writeRaw("[Settings]\nDisplayMainTextInSplashScreen=0\n");
    TSplashScreenForm screen {IniFile(path())};
    showOnce(screen); // an alternative: the short layout
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkdir(path())); // now a folder where the file belongs

    const Shown shown = showOnce(screen);
    EXPECT_EQ(messages_, QStringList {UnableToWriteText(path())});
    EXPECT_TRUE(shown.text.isEmpty());
    EXPECT_EQ(shown.height, TSplashScreenForm::kHeightWithFeatures);
    EXPECT_EQ(shown.visibleFeatureLines, 6);
    EXPECT_EQ(shown.panelBottom, TSplashScreenForm::kHeightWithFeatures);
}

TEST_F(SplashScreenFormTest, OkayOrEnterClosesItAndTheWebButtonOpensTheMakersPage)
{
    TSplashScreenForm screen {IniFile(path())};
    test::UrlCatcher browser;
    test::ModalDriver pressWebThenOkay([&](QWidget*) {
        test::NamedChild<QPushButton>(screen, QStringLiteral("WebLinkButton"))->click();
        test::NamedChild<QPushButton>(screen, QStringLiteral("OkayButton"))->click();
    });
    EXPECT_EQ(screen.exec(), QDialog::Accepted);
    EXPECT_EQ(browser.opened, QList<QUrl> {MakersHomePage()});

    test::ModalDriver pressEnter([](QWidget* modal) { test::PressKey(modal, Qt::Key_Return); });
    EXPECT_EQ(screen.exec(), QDialog::Accepted);
}

} // namespace
} // namespace korvel
