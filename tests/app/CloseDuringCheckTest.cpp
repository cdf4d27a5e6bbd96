// The program begins to close while a check waits in a nested event loop
// (the dial window, a message box): the check stops where it is.

#include "RecordingCheckCycleView.h"
#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "dialup/DialUp.h"
#include "settings/Account.h"
#include "settings/SettingsOptions.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace korvel::test {
namespace {

// A dial-up service whose dial runs what the test says meanwhile.
class DialUpThatRuns final : public DialUp {
public:
    std::function<void()> duringTheDial;
    int dialResult = 1;

    bool IsDialUpInstalled() override { return true; }
    bool ListEntries(QStringList&) override { return true; }
    int DialConnection(const QString&) override
    {
        duringTheDial();
        return dialResult;
    }
    int HangUpConnection(const QString&, const TellUser&) override { return 0; }
    bool IsInternetConnected() override { return false; }
};

TEST(CloseDuringCheck, ADialThatEndsAfterTheCloseBeganWritesNothingAndArmsNothing)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));

    for (const int dialResult : { 1, 0 }) {
        SCOPED_TRACE(dialResult);
        QFile::remove(QStringLiteral("KORVEL.LOG"));
        RecordingCheckCycleView view;
        PlainSettingsOptions options; // dial-up, not the LAN
        DialUpThatRuns dialUp;
        dialUp.dialResult = dialResult;
        const TAccount account { QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret") };
        CheckCycle cycle(view, options, dialUp, account);
        CheckScheduler scheduler(view, options);
        scheduler.Add(cycle);
        dialUp.duringTheDial = [&scheduler] { scheduler.Shutdown(); }; // the main window closes

        scheduler.StartCheckingButtonClick();

        EXPECT_FALSE(cycle.Checking());
        EXPECT_FALSE(scheduler.MailCheckTimer().isActive());
        EXPECT_EQ(view.statusLines, QStringList {}) << "no connection was started";
        QFile log(QStringLiteral("KORVEL.LOG"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().endsWith("It is not connected to Internet\r\n"));
        scheduler.MailCheckTimerTimer();
        EXPECT_FALSE(cycle.Checking()) << "no further check starts";
    }
    QDir::setCurrent(previous);
}

} // namespace
} // namespace korvel::test
