// The main window checking a real Dovecot on 127.0.0.1:110 across a restart:
// messages seen before the restart stay not-new after it, and a message
// removed by another program leaves OLDMESSAGES.ID at the next close.

#include "app/AccountRound.h"
#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/MainForm.h"
#include "base/MessageBox.h"
#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "dialup/DialUp.h"
#include "tests/notify/MessageGridCells.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "MainFormFixture.h"
#include "notify/BaloonForm.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::test {
namespace {

QByteArray Message(int n)
{
    return MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
                          QStringLiteral("Subject %1").arg(n), QStringLiteral("<%1@example.org>").arg(n),
                          QStringLiteral("Body"));
}

// Each test has one account, alice's, on a running Dovecot. The settings are written during SetUp,
// so a test only adds messages and calls Start(), once for each run of the program it plays
// through.
class MainFormDovecot : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();

        IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
        // Only server, user and password are given. The other fields, the port among them, keep
        // their defaults, which have to fit the server started above.
        ASSERT_TRUE(WriteAccountSettings(
            ini, TAccount { QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret") }).Succeeded());
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, QStringLiteral("ConnectOverALAN"), true));
    }
    // Start Checking, wait for the first check's end, then Stop Checking.
    static int CheckOnce(TMainForm& form)
    {
        form.StartCheckingButtonClick();
        const bool ended = WaitUntil([&form] {
            return !form.Scheduler().Checking()
                && form.ConnectionMessageMemo->toPlainText().contains(QStringLiteral("Will retry after "));
        });
        // EXPECT lets a check that timed out still go on to Stop Checking, so the window is not
        // left checking.
        EXPECT_TRUE(ended) << form.ConnectionMessageMemo->toPlainText().toStdString();
        const int newMessages = form.Round().View().NewMessageCount;
        form.StopCheckingButtonClick();
        return newMessages;
    }

    DovecotServer dovecot_;
};

TEST_F(MainFormDovecot, MessagesSeenBeforeARestartStayNotNewAfterIt)
{
    const QString alice = QStringLiteral("alice");
    dovecot_.AddMessage(alice, Message(1));
    dovecot_.AddMessage(alice, Message(2));
    // The returned name is kept, as RemoveMessage needs it later to take out exactly this message.
    const QString third = dovecot_.AddMessage(alice, Message(3));
    {
        // The scope is one run of the program: leaving it destroys the window, and only the files
        // in the folder carry over to the next one.
        auto form = Start();
        EXPECT_EQ(CheckOnce(*form), 3);
        // A second check in the same run finds nothing new, before any restart comes into play.
        EXPECT_EQ(CheckOnce(*form), 0);
        form->close();
    }
    EXPECT_EQ(folder_.ReadFile(QStringLiteral("OLDMESSAGES.ID")),
              QByteArray("<1@example.org>\r\n<2@example.org>\r\n<3@example.org>\r\n"));

    // The mailbox changes while no window exists: message 3 goes and 4 comes, so the next run can
    // learn of both only by comparing the server with its file.
    ASSERT_TRUE(dovecot_.RemoveMessage(alice, third));
    dovecot_.AddMessage(alice, Message(4));
    {
        auto form = Start();
        EXPECT_EQ(CheckOnce(*form), 1) << "only the message that arrived meanwhile is new";
        form->close();
    }
    // Message 3 is dropped because the server no longer has it, 1 and 2 stay, and 4 is added after
    // them.
    EXPECT_EQ(folder_.ReadFile(QStringLiteral("OLDMESSAGES.ID")),
              QByteArray("<1@example.org>\r\n<2@example.org>\r\n<4@example.org>\r\n"));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

TEST_F(MainFormDovecot, AMessageDeletedInTheMessagesWindowLeavesTheServerAtTheNextCheck)
{
    const QString alice = QStringLiteral("alice");
    for (int n = 1; n <= 3; ++n)
        dovecot_.AddMessage(alice, Message(n));
    auto form = Start();
    // Looks for the retry text in the pane as well as for an idle scheduler, so being idle is not
    // enough to pass for a finished check.
    const auto checkEnded = [&form] {
        return !form->Scheduler().Checking()
            && form->ConnectionMessageMemo->toPlainText().contains(QStringLiteral("Will retry after "));
    };
    form->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil(checkEnded));

    // What the all-messages summary does with the check's result.
    MailView& mail = form->Round().View();
    mail.RefreshShownMessages(form->Round());
    form->ShowMessagesWindow(QStringLiteral("3 Messages:\rAnn , Subject 1\rAnn , Subject 2\rAnn , Subject 3\r"));
    TBaloonForm* window = &form->BaloonForm();
    ASSERT_TRUE(form->MessagesWindowVisible());
    ASSERT_EQ(GridRows(*window->MessageGrid), 3);

    // Rows count from zero, so this is "Subject 2", the middle one; the neighbours on both sides
    // must survive.
    ChooseRow(*window->MessageGrid, 1);
    ModalDriver confirm([](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    PressKey(window->MessageGrid, Qt::Key_Delete);
    ASSERT_TRUE(confirm.Ran());
    // The row and the title change at once, while the server's copy waits for the next check.
    EXPECT_EQ(GridRows(*window->MessageGrid), 2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("2 Messages"));

    // The first check left its retry text in the pane. Without clearing it, checkEnded could take
    // that old line for the end of the second check.
    form->ConnectionMessageMemo->clear();
    form->Scheduler().MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil(checkEnded));
    EXPECT_TRUE(WaitUntil([&] { return dovecot_.MessageCount(alice) == 2; }));
    // Only the start of the entry is compared; what follows the subject is left open.
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("deletedmessages.TXT"))
                    .startsWith("From : Ann <ann@example.org>, Subject : Subject 2, "));
    // Rebuilt from the second check's result, so a deleted message that came back from the server
    // would show up here.
    mail.RefreshShownMessages(form->Round());
    QStringList subjects;
    for (const TMailInfo& message : mail.ShownMessages)
        subjects << message.Subject;
    EXPECT_EQ(subjects, (QStringList {QStringLiteral("Subject 1"), QStringLiteral("Subject 3")}));

    form->StopCheckingButtonClick();
    EXPECT_FALSE(form->MessagesWindowVisible()) << "Stop Checking hides the window";
    form->close();
}

} // namespace
} // namespace korvel::test
