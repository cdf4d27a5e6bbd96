// The help viewer: the shipped help file's contents page, a missing file
// said in the window, and a file far too large refused without reading it.

#include "config/HelpViewer.h"

#include "tests/support/TempFolder.h"

#include <QFile>
#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(HelpViewerTest, ShowsTheContentsOfTheHelpFileBesideTheProgram)
{
    THelpViewer viewer;
    viewer.ShowContents(HelpFilePath(qEnvironmentVariable("KORVEL_BIN_DIR")));
    const QString text = viewer.ShownText();
    for (const char* topic : { "Contents", "Your mail account", "Settings", "The tray icon and its menu",
                               "The Messages window", "Speech", "Dial-up", "The files Korvel writes",
                               "Dock to the Taskbar While Checking Mail", "Disable Checking When Disconnected" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(topic))) << topic;
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.Browser()->verticalScrollBar()->value(), 0) << "opens at the top";
}

TEST(HelpViewerTest, SaysWhenTheFileIsMissingOrTooLarge)
{
    test::TempFolder folder;
    THelpViewer viewer;
    viewer.ShowContents(HelpFilePath(folder.Path()));
    EXPECT_TRUE(viewer.ShownText().startsWith(QStringLiteral("Cannot find KORVEL.HLP"))) << viewer.ShownText().toStdString();

    QFile large(HelpFilePath(folder.Path()));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(THelpViewer::kMaxHelpFileBytes + 1));
    large.close();
    viewer.ShowContents(HelpFilePath(folder.Path()));
    EXPECT_TRUE(viewer.ShownText().contains(QStringLiteral("too large"))) << viewer.ShownText().toStdString();

    ASSERT_TRUE(folder.WriteFile(QStringLiteral("KORVEL.HLP"), "<html><body><h1>Short help</h1></body></html>"));
    viewer.ShowContents(HelpFilePath(folder.Path()));
    EXPECT_EQ(viewer.ShownText(), QStringLiteral("Short help"));
}

} // namespace
} // namespace korvel
