/*
 * Checks the plain-text logs by writing through the log functions and the start and end banners,
 * then comparing the raw bytes left on disk. The log names carry no folder, so the fixture makes a
 * temporary folder the current one before each test and goes back to the old one afterwards.
 * Reading the files as bytes keeps the CR LF line ends visible to the comparisons.
 */
#include "app/LogBanner.h"
#include "base/MessageBox.h"
#include "base/Util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Runs each test in a fresh working folder, where the log writers write.
class LogFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    }
    // The members outlive TearDown, so the process has left the temporary folder by the time
    // folder_ is destroyed and removes it; some platforms refuse to remove a folder that is still
    // current.
    void TearDown() override { QDir::setCurrent(previous_); }

    static QByteArray contents(const char* name)
    {
        QFile file(QString::fromLatin1(name));
        // Opened without the Text flag, so CR LF is not turned into LF. A missing file and an
        // empty one both give an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
    QString previous_;
};

TEST_F(LogFiles, EachLineEndsWithCrLfAndAnEmptyTextIsAnEmptyLine)
{
    WriteLog(QStringLiteral("TOP 1 1"));
    WriteLog(QString());
    WriteDeletedLog(QStringLiteral("Message Not Delete"));
    EXPECT_EQ(contents(kApplicationLogName), QByteArray("TOP 1 1\r\n\r\n"));
    EXPECT_EQ(contents(kDeletedLogName), QByteArray("Message Not Delete\r\n"));
}

TEST_F(LogFiles, AnUnwritableLogLosesTheLineQuietly)
{
    QStringList shown;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const QString& text, const QString&) { shown << text; });
    const QString name = QString::fromLatin1(kApplicationLogName);
    ASSERT_TRUE(QDir().mkdir(name)); // a folder in the file's place
    WriteLog(QStringLiteral("lost"));
    EXPECT_TRUE(shown.isEmpty()) << "nothing is shown";
    EXPECT_TRUE(QFileInfo(name).isDir()) << "nothing is put in the log's place";
    EXPECT_TRUE(QDir(name).isEmpty());

    // The line is lost, not kept for later: once the log can be written,
    // only the lines written from then on are in it.
    ASSERT_TRUE(QDir().rmdir(name));
    WriteLog(QStringLiteral("kept"));
    SetMessageBoxHandler(previous);
    EXPECT_EQ(contents(kApplicationLogName), QByteArray("kept\r\n"));
}

TEST_F(LogFiles, StartBannerRecreatesTheLogAndEndBannerAppends)
{
    WriteLog(QStringLiteral("from the last run"));
    const QDateTime now(QDate(2026, 12, 15), QTime(15, 4, 57));
    StartApplicationLog(now);
    WriteLog(QStringLiteral("Will Start MailChecking Now"));
    EndApplicationLog(now);

    const QList<QByteArray> lines = contents(kApplicationLogName).split('\n');
    const QByteArray rule = QByteArray(102, '-') + '\r';
    // Five lines from the start banner, one from WriteLog and five from the end banner make
    // eleven; split() adds an empty piece after the last LF. Had the start banner appended, "from
    // the last run" would make it thirteen.
    ASSERT_EQ(lines.size(), 12); // eleven lines, each ended by CR LF
    EXPECT_EQ(lines[0], "\r");
    EXPECT_EQ(lines[1], rule);
    EXPECT_TRUE(lines[2].startsWith("KORVEL : Welcome to KORVEL Today Date : "));
    EXPECT_TRUE(lines[2].contains(" Time : "));
    EXPECT_EQ(lines[3], rule);
    EXPECT_EQ(lines[4], "\r");
    EXPECT_EQ(lines[5], "Will Start MailChecking Now\r");
    EXPECT_EQ(lines[6], "\r");
    EXPECT_EQ(lines[7], rule);
    EXPECT_TRUE(lines[8].startsWith("KORVEL : Bye Bye from KORVEL Today Date : "));
    EXPECT_EQ(lines[9], rule);
    EXPECT_EQ(lines[10], "\r");
    EXPECT_EQ(lines[11], "");
}

} // namespace
} // namespace korvel
