// The help viewer: the shipped help file's contents page, a missing file
// said in the window, a file far too large refused without reading it, and
// a viewer opened from a modal dialog that lets the user type in the dialog.

#include "config/HelpViewer.h"
#include "config/WindowPlacement.h"

#include "tests/config/HelpPage.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(HelpViewerTest, ShowsTheContentsOfTheHelpFileBesideTheProgram)
{
    THelpViewer viewer;
    viewer.ShowContents(HelpFilePath(qEnvironmentVariable("KORVEL_BIN_DIR")));
    const QString text = test::HelpText(viewer);
    for (const char* topic : {"Contents", "Your mail account", "Settings", "The tray icon and its menu",
                              "The Messages window", "Speech", "Dial-up", "The files Korvel writes",
                              "Dock to the Taskbar While Checking Mail", "Disable Checking When Disconnected"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(topic))) << topic;
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(test::HelpPage(viewer)->verticalScrollBar()->value(), 0) << "opens at the top";
}

// A preset without a client ID sends the user to the help: it tells, step
// by step, how to register Korvel with each kind of provider.
TEST(HelpViewerTest, TellsStepByStepHowToRegisterKorvelWithAProvider)
{
    THelpViewer viewer;
    viewer.ShowContents(HelpFilePath(qEnvironmentVariable("KORVEL_BIN_DIR")));
    const QString text = test::HelpText(viewer);
    const qsizetype section = text.lastIndexOf(QStringLiteral("Registering Korvel with your provider"));
    ASSERT_GE(section, 0);
    struct Steps {
        const char* provider;
        const char* step;
    };
    const Steps providers[] = {
        {"Google (Gmail)", "Desktop app"},
        {"Microsoft (Outlook.com, Hotmail, Microsoft 365)", "Application (client) ID"},
        {"Any other provider", "Provider: Other"},
    };
    qsizetype from = section;
    for (const Steps& provider : providers) {
        from = text.indexOf(QString::fromLatin1(provider.provider), from);
        ASSERT_GE(from, 0) << provider.provider;
        const qsizetype step = text.indexOf(QString::fromLatin1(provider.step), from);
        EXPECT_GE(step, 0) << provider.provider;
        EXPECT_GE(text.indexOf(QStringLiteral("Client ID"), from), 0) << provider.provider;
    }
}

TEST(HelpViewerTest, SaysWhenTheFileIsMissingOrTooLarge)
{
    test::TempFolder folder;
    THelpViewer viewer;
    viewer.ShowContents(HelpFilePath(folder.Path()));
    EXPECT_TRUE(test::HelpText(viewer).startsWith(QStringLiteral("Cannot find KORVEL.HLP")))
        << test::HelpText(viewer).toStdString();

    QFile large(HelpFilePath(folder.Path()));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(THelpViewer::kMaxHelpFileBytes + 1));
    large.close();
    viewer.ShowContents(HelpFilePath(folder.Path()));
    EXPECT_TRUE(test::HelpText(viewer).contains(QStringLiteral("too large"))) << test::HelpText(viewer).toStdString();

    ASSERT_TRUE(folder.WriteFile(QStringLiteral("KORVEL.HLP"), "<html><body><h1>Short help</h1></body></html>"));
    viewer.ShowContents(HelpFilePath(folder.Path()));
    EXPECT_EQ(test::HelpText(viewer), QStringLiteral("Short help"));
}

TEST(HelpViewerTest, OpenedFromAModalDialogItStandsBesideItAndNeitherWaitsOnTheOther)
{
    test::TempFolder folder;
    QByteArray page = "<html><body>";
    for (int i = 0; i < 200; ++i)
        page += "<p>A line of help.</p>";
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("KORVEL.HLP"), page + "</body></html>"));

    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    dialog.setGeometry(20, 20, 200, 120);
    THelpViewer viewer;
    // Keys go through the window system, which drops them for a window a
    // modal one blocks.
    const auto press = [](QWidget* window, Qt::Key key) { QTest::keyClick(window->windowHandle(), key); };
    QString typed;
    int scrolledTo = 0;
    bool closedByEscape = false;
    bool dialogStayed = false;
    bool beside = false;
    test::ModalDriver driver([&](QWidget* modal) {
        viewer.ShowContents(HelpFilePath(folder.Path()));
        beside = !viewer.frameGeometry().intersects(dialog.frameGeometry());
        // The user clicks into the account dialog and types.
        dialog.activateWindow();
        field->setFocus();
        for (const Qt::Key key : {Qt::Key_B, Qt::Key_O, Qt::Key_B})
            press(&dialog, key);
        typed = field->text();
        // Then scrolls the help and closes it with Escape.
        viewer.activateWindow();
        test::HelpPage(viewer)->setFocus();
        press(&viewer, Qt::Key_PageDown);
        scrolledTo = test::HelpPage(viewer)->verticalScrollBar()->value();
        press(&viewer, Qt::Key_Escape);
        closedByEscape = test::WaitUntil([&] { return !viewer.isVisible(); });
        dialogStayed = modal->isVisible();
        static_cast<QDialog*>(modal)->reject();
    });
    dialog.exec();

    ASSERT_TRUE(driver.Ran());
    EXPECT_TRUE(beside) << "the viewer covers the dialog";
    EXPECT_EQ(typed.toLower(), QStringLiteral("bob")) << "the viewer stopped the typing";
    EXPECT_GT(scrolledTo, 0) << "the dialog stopped the viewer";
    EXPECT_TRUE(closedByEscape);
    EXPECT_TRUE(dialogStayed);
    EXPECT_EQ(viewer.windowModality(), Qt::NonModal);
}

TEST(WindowPlacementTest, BesideIsRightThenLeftThenAsFarRightAsFitsClearOfTheEdges)
{
    const QRect screen(0, 0, 1000, 700);
    const QSize frame(400, 300);
    const int far = 1000 - kEdgeMargin - 400; // as far right as fits
    struct Case {
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(100, 50, 300, 200), QPoint(400, 50)}, // room on the right
        {QRect(599, 50, 300, 200), QPoint(199, 50)}, // only on the left
        {QRect(300, 50, 400, 200), QPoint(far, 50)}, // no room either side
        {QRect(100, 600, 300, 100), QPoint(400, 700 - kEdgeMargin - 300)}, // kept on the screen
        {QRect(far - 300, 50, 300, 200), QPoint(far, 50)}, // fits exactly on the right
        {QRect(300, 50, 300, 200), QPoint(far, 50)}, // on the right it would touch the edge
        {QRect(0, 0, 300, 200), QPoint(300, kEdgeMargin)}, // an anchor at the top edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(BesidePosition(c.anchor, frame, screen), c.expected) << c.anchor.x() << "," << c.anchor.y();
    // A window larger than the screen keeps its top left corner on it.
    EXPECT_EQ(BesidePosition(QRect(0, 0, 300, 200), QSize(1200, 800), screen), QPoint(0, 0));
}

TEST(WindowPlacementTest, APlaceShowsWhenEnoughOfTheWindowIsOnOneScreen)
{
    const QList<QRect> screens {QRect(0, 0, 1000, 700), QRect(1000, 0, 800, 600)};
    const QSize window(500, 300);
    struct Case {
        QPoint topLeft;
        bool shows;
    };
    const Case cases[] = {
        {{100, 100}, true},
        {{1100, 200}, true}, // on the second screen
        {{1000 - kMinShownSide, 650}, true}, // just enough at a corner
        {{1001 - kMinShownSide + 1, 700 - kMinShownSide + 1}, false}, // a pixel less than enough on the first
        {{-500 + kMinShownSide - 1, 100}, false}, // nearly all off the left
        {{5000, 5000}, false},
        {{100, 650}, true},
        {{100, 701}, false}, // below the first screen, beside the second's bottom
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowsOnAScreen(QRect(c.topLeft, window), screens), c.shows) << c.topLeft.x() << "," << c.topLeft.y();
}

} // namespace
} // namespace korvel
