// The main window watching two mailboxes of a real Dovecot on 127.0.0.1:110
// (users alice and bob): one round checks both and tells of both, an
// account whose server cannot be reached is named in the error dialog while
// the other is still checked and told, and a message deleted in the
// Messages window leaves its own mailbox only, also when one account is
// POP3 and the other IMAP.

#include "app/AccountRound.h"
#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/MainForm.h"
#include "config/ErrorResponseDialog.h"
#include "config/UserInformationForm.h"
#include "tests/config/UserInformationFormControls.h"
#include "config/UserListForm.h"
#include "notify/BaloonForm.h"
#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "tests/config/ModalDriver.h"
#include "tests/notify/MessageGridCells.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"
#include "MainFormFixture.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

QByteArray Message(int n)
{
    return MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("someone@example.org"),
                          QStringLiteral("Subject %1").arg(n), QStringLiteral("<%1@example.org>").arg(n),
                          QStringLiteral("Body"));
}

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");

// Each test begins with both users known to a running Dovecot, but with only alice's account,
// home, in the settings. Bob's mailbox exists on the server and stays unknown to the program until
// AddBob or the account dialogs bring it in. Tests put settings and first messages in place, then
// call Start().
class MainFormAccounts : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(dovecot_.AddUser(kAlice, QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.AddUser(kBob, QStringLiteral("hidden")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
        // No section is passed, so home goes where the writer puts an account by default; AddBob
        // has to name a section of its own to avoid overwriting it.
        ASSERT_TRUE(WriteAccountSettings(ini_,
                                         TAccount {.MailServer = QStringLiteral("127.0.0.1"),
                                                   .MailUser = kAlice,
                                                   .MailPassword = QStringLiteral("secret"),
                                                   .MailSecurity = TPopSecurity::None,
                                                   .MailPort = 110,
                                                   .Name = QStringLiteral("home")}).Succeeded());
        ASSERT_TRUE(ini_.WriteBool(kSettingsSection, QStringLiteral("ConnectOverALAN"), true));
    }

    // Stores bob as the second account, work, which the window then holds at index 1 of its round.
    // Called before Start(). A test passes another port to make the account unreachable, or a port
    // and protocol to have it checked over IMAP.
    void AddBob(int port = 110, TMailProtocol protocol = TMailProtocol::Pop3)
    {
        ASSERT_TRUE(WriteAccountSettings(ini_,
                                         TAccount {.MailServer = QStringLiteral("127.0.0.1"),
                                                   .MailUser = kBob,
                                                   .MailPassword = QStringLiteral("hidden"),
                                                   .MailSecurity = TPopSecurity::None,
                                                   .MailPort = port,
                                                   .Name = QStringLiteral("work"),
                                                   .Protocol = protocol},
                                         TPasswordPlace::SettingsFile, AccountSection(2))
                        .Succeeded());
    }

    // Runs one round (a tick, or Start Checking for the first) to its end.
    static void Round(TMainForm& form)
    {
        bool ended = false;
        // Connected before the round is started, so an end that comes quickly is not missed.
        const auto connection
            = QObject::connect(&form.Scheduler(), &CheckScheduler::RoundEnded, [&ended] { ended = true; });
        // Calling the timer's slot directly starts the next round without waiting out the check
        // interval.
        if (form.CheckingIsOn())
            form.Scheduler().MailCheckTimerTimer();
        else
            form.StartCheckingButtonClick();
        // EXPECT rather than ASSERT, so a round that times out still reaches the disconnect below;
        // the pane's text in the failure shows how far it got.
        EXPECT_TRUE(WaitUntil([&] { return ended; }))
            << form.ConnectionMessageMemo->toPlainText().toStdString();
        // The connected lambda refers to the local variable ended, and the scheduler lives on
        // after this function returns, so the connection must not outlast it.
        QObject::disconnect(connection);
    }

    // home (alice) and work (bob), each mailbox holding the messages
    // numbered here, after one round.
    std::unique_ptr<TMainForm> StartAfterARound(const QList<int>& alices, const QList<int>& bobs)
    {
        AddBob();
        for (int n : alices)
            dovecot_.AddMessage(kAlice, Message(n));
        for (int n : bobs)
            dovecot_.AddMessage(kBob, Message(n));
        auto form = Start();
        Round(*form);
        return form;
    }

    // The Messages window with every message of the last round, as the
    // all-messages summary shows it.
    static TBaloonForm* ShowAllMessages(TMainForm& form, const QString& summary)
    {
        // The list of shown messages is rebuilt from the round first, so the window opens on the
        // latest result. The summary is the caller's own text and has to be kept in step with the
        // messages the test added.
        form.Round().View().RefreshShownMessages(form.Round());
        form.ShowMessagesWindow(summary);
        return &form.BaloonForm();
    }

    // The Account column, row by row.
    static QStringList AccountColumn(const TBaloonForm& window)
    {
        QStringList accounts;
        // Column 2 is there only when more than one account is being watched; column 1 holds the
        // subject.
        for (int row = 0; row < GridRows(*window.MessageGrid); ++row)
            accounts << GridCell(*window.MessageGrid, row, 2);
        return accounts;
    }

    // Deletes the message of the row, answering the question with OK.
    static void DeleteRow(TBaloonForm& window, int row)
    {
        ChooseRow(*window.MessageGrid, row);
        // The driver has to be in place before the key is pressed: the question is answered while
        // PressKey is still running, which is why Ran() can be asserted right after it without a
        // wait.
        ModalDriver confirm([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click(); });
        PressKey(window.MessageGrid, Qt::Key_Delete);
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(confirm.Ran());
    }

    // Its path comes from the inherited folder_, which is constructed before the members of this
    // class.
    IniFile ini_ {folder_.FilePath(QStringLiteral("KORVEL.INI"))};
    DovecotServer dovecot_;
};

TEST_F(MainFormAccounts, OneRoundChecksBothMailboxesAndTellsTheirNewMailTogether)
{
    AddBob();
    dovecot_.AddMessage(kAlice, Message(1));
    dovecot_.AddMessage(kAlice, Message(2));
    dovecot_.AddMessage(kBob, Message(3));
    {
        // The inner scope closes and destroys the window before the id files and the log are read
        // below.
        auto form = Start();
        ASSERT_EQ(form->Round().Count(), 2);
        EXPECT_EQ(form->UserNameBox->text(), "2 accounts");
        Round(*form);
        MailView& mail = form->Round().View();
        // Two from alice and one from bob: the count covers the whole round, while News() splits
        // it by account in the order of the accounts.
        EXPECT_EQ(mail.NewMessageCount, 3);
        EXPECT_EQ(mail.AllMessages.size(), 3);
        EXPECT_EQ(form->Round().News(), (QList<QPair<QString, int>> {{"home", 2}, {"work", 1}}));
        // The pane keeps both accounts' lines.
        const QString pane = form->ConnectionMessageMemo->toPlainText();
        // One connecting line for each account shows that the second check did not wipe out the
        // first one's lines.
        EXPECT_EQ(pane.count(QStringLiteral("Connecting to 127.0.0.1")), 2) << pane.toStdString();

        // Nothing new at the next round, in either mailbox; then one more in bob's.
        Round(*form);
        // NewMessageCount speaks of the last round alone and falls from 3 to 0, while AllMessages
        // goes on holding the three messages already known.
        EXPECT_EQ(mail.NewMessageCount, 0);
        EXPECT_EQ(mail.AllMessages.size(), 3);
        dovecot_.AddMessage(kBob, Message(4));
        Round(*form);
        EXPECT_EQ(mail.NewMessageCount, 1);
        // An account without new mail stays in the list with a count of 0, so positions keep
        // matching the accounts.
        EXPECT_EQ(form->Round().News(), (QList<QPair<QString, int>> {{"home", 0}, {"work", 1}}));
        form->StopCheckingButtonClick();
        form->close();
    }
    // Each account keeps its own list of known ids: the first in the plain file name, the second
    // in the one with "-2". Message 4 came in the third round and follows 3 in bob's file.
    EXPECT_EQ(folder_.ReadFile(QStringLiteral("OLDMESSAGES.ID")), QByteArray("<1@example.org>\r\n<2@example.org>\r\n"));
    EXPECT_EQ(folder_.ReadFile(QStringLiteral("OLDMESSAGES-2.ID")),
              QByteArray("<3@example.org>\r\n<4@example.org>\r\n"));
    const QByteArray log = folder_.ReadFile(QStringLiteral("KORVEL.LOG"));
    EXPECT_TRUE(log.contains("Account : home")) << log.constData();
    EXPECT_TRUE(log.contains("Account : work")) << log.constData();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

TEST_F(MainFormAccounts, AMailboxThatCannotBeReachedIsNamedAndTheOtherIsStillTold)
{
    // Nothing listens on port 1 of the test's own network.
    AddBob(1);
    dovecot_.AddMessage(kAlice, Message(1));
    auto form = Start();
    QString asked;
    // Set up before the round, because the error dialog comes up in the course of it and has to be
    // answered for the round to be carried through.
    ModalDriver answer([&asked](QWidget* modal) {
        auto* dialog = qobject_cast<TErrorResponseDialogBox*>(modal);
        ASSERT_TRUE(dialog);
        asked = dialog->findChild<QTextEdit*>(QStringLiteral("ErrorEditBox"))->toPlainText();
        dialog->accept(); // "Continue Checking"
    });
    Round(*form);
    ASSERT_TRUE(answer.Ran());
    // Only the start and the end of the text are compared: the account's name in front, then the
    // address and port that failed.
    EXPECT_TRUE(asked.startsWith(QStringLiteral("work: Error: Cannot Connect to the Mail Server")))
        << asked.toStdString();
    EXPECT_TRUE(asked.endsWith(QStringLiteral(" at 127.0.0.1 port 1"))) << asked.toStdString();
    // Work's failure takes nothing from home's result: one new message in total, and work is
    // listed with 0.
    EXPECT_EQ(form->Round().View().NewMessageCount, 1);
    EXPECT_EQ(form->Round().News(), (QList<QPair<QString, int>> {{"home", 1}, {"work", 0}}));
    EXPECT_TRUE(form->CheckingIsOn()) << "Continue Checking";

    // "Stop Checking" for one account stops them all.
    ModalDriver stop([](QWidget* modal) { qobject_cast<TErrorResponseDialogBox*>(modal)->reject(); });
    // Started directly and not through Round(), since the things to wait for here are the dialog
    // and then checking being switched off, not the end of a round.
    form->Scheduler().MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([&stop] { return stop.Ran(); }));
    EXPECT_TRUE(WaitUntil([&form] { return !form->CheckingIsOn(); }));
    // With the timer stopped, no later tick can start a round for either account.
    EXPECT_FALSE(form->Scheduler().MailCheckTimer().isActive());
    form->close();
}

// Rows count from zero, so row 2 is bob's "Subject 2", a message alice never had. The row is
// deleted in the window, but the server is told only in the round that follows: bob's mailbox goes
// from two messages to one and alice's keeps its one.
TEST_F(MainFormAccounts, AMessageDeletedInTheMessagesWindowLeavesItsOwnMailboxOnly)
{
    // The same message reached both mailboxes; bob has one more.
    auto form = StartAfterARound({1}, {1, 2});

    TBaloonForm* window
        = ShowAllMessages(*form, QStringLiteral("3 Messages:\rAnn , Subject 1\rAnn , Subject 1\rAnn , Subject 2\r"));
    ASSERT_EQ(GridRows(*window->MessageGrid), 3);
    ASSERT_EQ(GridColumns(*window->MessageGrid), 3);
    EXPECT_EQ(GridHeader(*window->MessageGrid, 2), "Account");
    EXPECT_EQ(AccountColumn(*window), (QStringList {"home", "work", "work"}));
    ASSERT_NO_FATAL_FAILURE(DeleteRow(*window, 2));

    Round(*form);
    // Polled, so the result does not hang on the server having finished the removal at the moment
    // the round ends.
    EXPECT_TRUE(WaitUntil([&] { return dovecot_.MessageCount(kBob) == 1; }));
    EXPECT_EQ(dovecot_.MessageCount(kAlice), 1);
    // Both queues are empty: the deletion was carried out and dropped from work's, and none was
    // left behind in home's.
    EXPECT_TRUE(form->Round().CycleAt(0).PendingDeletes().PendingDeletes().isEmpty());
    EXPECT_TRUE(form->Round().CycleAt(1).PendingDeletes().PendingDeletes().isEmpty());
    form->StopCheckingButtonClick();
    form->close();
}

// home over POP3, work over IMAP (Dovecot's IMAP on 143), the same message
// in both: one round tells both, the next nothing again, and the work copy
// deleted leaves alice's POP3 mailbox as it was.
TEST_F(MainFormAccounts, APop3AndAnImapAccountAreCheckedInOneRoundAndADeletionReachesOnlyItsServer)
{
    // GTEST_SKIP leaves the test at once, so a machine without the IMAP package reports it as
    // skipped and not as failed.
    if (!DovecotServer::HasImap())
        GTEST_SKIP() << "Dovecot's IMAP (package dovecot-imapd) is not installed";
    AddBob(dovecot_.ImapPort(), TMailProtocol::Imap);
    dovecot_.AddMessage(kAlice, Message(1));
    dovecot_.AddMessage(kBob, Message(1));
    dovecot_.AddMessage(kBob, Message(2));
    auto form = Start();
    Round(*form);
    MailView& mail = form->Round().View();
    EXPECT_EQ(mail.NewMessageCount, 3);
    EXPECT_EQ(form->Round().News(), (QList<QPair<QString, int>> {{"home", 1}, {"work", 2}}));
    Round(*form);
    // The second round finds the same three messages over both protocols and counts none as new,
    // so messages are recognised again over IMAP as they are over POP3.
    EXPECT_EQ(mail.NewMessageCount, 0);
    EXPECT_EQ(mail.AllMessages.size(), 3);

    TBaloonForm* window
        = ShowAllMessages(*form, QStringLiteral("3 Messages:\rAnn , Subject 1\rAnn , Subject 1\rAnn , Subject 2\r"));
    ASSERT_EQ(AccountColumn(*window), (QStringList {"home", "work", "work"}));
    // Row 1 is work's copy of message 1, which has the same Message-Id as home's copy in row 0;
    // only the account tells the two apart.
    ASSERT_NO_FATAL_FAILURE(DeleteRow(*window, 1));
    Round(*form);
    EXPECT_EQ(dovecot_.MessageCount(kBob), 1);
    EXPECT_EQ(dovecot_.MessageCount(kAlice), 1);
    // Alice's message 1 and bob's message 2 remain of the three, and neither counts as new after
    // the deletion.
    EXPECT_EQ(mail.AllMessages.size(), 2);
    EXPECT_EQ(mail.NewMessageCount, 0);
    EXPECT_TRUE(form->Round().CycleAt(1).PendingDeletes().PendingDeletes().isEmpty());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
    form->StopCheckingButtonClick();
    form->close();
}

// An account is added in two steps: AddAccount gives it a place in the round, and JoinAccount lets
// the rounds check it. Between the two it must be passed over, or its unfilled settings would
// bring up an error dialog while the user is still typing.
TEST_F(MainFormAccounts, AnAccountBeingAddedIsCheckedOnlyOnceItIsSaved)
{
    auto form = StartAfterARound({}, {});

    // Its dialog would still be open: nothing is filled in yet.
    const int added = form->Round().AddAccount(QStringLiteral("new"));
    // Home and work hold indexes 0 and 1, so the new account gets 2.
    ASSERT_EQ(added, 2);
    QStringList asked;
    {
        // No dialog is expected here. Should one come up all the same, it is noted and answered,
        // so the round can end and the test fails on the list instead of hanging. The scope ends
        // this driver before the next one is made.
        ModalDriver record([&asked](QWidget* modal) {
            asked << modal->windowTitle();
            qobject_cast<TErrorResponseDialogBox*>(modal)->accept();
        });
        Round(*form);
    }
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();

    // Saved: from now on it is checked (and its empty server fails).
    form->Round().JoinAccount(added);
    ModalDriver carryOn([&asked](QWidget* modal) {
        asked << modal->windowTitle();
        qobject_cast<TErrorResponseDialogBox*>(modal)->accept();
    });
    Round(*form);
    // This time the dialog must come, which proves that the joined account really was checked.
    EXPECT_TRUE(carryOn.Ran());
    form->StopCheckingButtonClick();
    form->close();
}

// The window is opened once and stays open, and its columns are counted again after each step. The
// change from two columns to three therefore has to reach a grid that is already showing, with no
// refresh by the test.
TEST_F(MainFormAccounts, TheAccountColumnAppearsOnceASecondAccountIsSaved)
{
    dovecot_.AddMessage(kAlice, Message(1));
    auto form = Start();
    Round(*form);
    TBaloonForm* window = ShowAllMessages(*form, QStringLiteral("One Message :\rAnn , Subject 1"));
    EXPECT_EQ(GridColumns(*window->MessageGrid), 2) << "one account";

    const int added = form->Round().AddAccount(QStringLiteral("new"));
    EXPECT_EQ(GridColumns(*window->MessageGrid), 2) << "its dialog is still open";
    form->Round().JoinAccount(added);
    EXPECT_EQ(GridColumns(*window->MessageGrid), 3) << "saved";
    // The row that was there before the second account came is now labelled with its own account.
    EXPECT_EQ(AccountColumn(*window), QStringList {"home"});
    form->close();
}

TEST_F(MainFormAccounts, DeletingOneMailboxsCopyOfAMessageLeavesTheOtherMailboxsCopy)
{
    // A copy to two addresses: the same Message-Id in both mailboxes.
    auto form = StartAfterARound({1}, {1});

    TBaloonForm* window = ShowAllMessages(*form, QStringLiteral("2 Messages:\rAnn , Subject 1\rAnn , Subject 1\r"));
    ASSERT_EQ(AccountColumn(*window), (QStringList {"home", "work"}));
    // Both rows have the same sender, subject and Message-Id, so the deletion has to go by the
    // mailbox as well. Row 1 is work's copy.
    ASSERT_NO_FATAL_FAILURE(DeleteRow(*window, 1));
    EXPECT_EQ(AccountColumn(*window), (QStringList {"home"})) << "the chosen row goes, not its look-alike";

    // A round in which work's server cannot be reached: the deletion waits,
    // and the row stays gone.
    form->Round().AccountAt(1).MailPort = 1;
    // Port 1 was set in the running round's own account and not in the settings file, so the next
    // round uses it without a restart. The driver lets that round go on past the error dialog.
    ModalDriver carryOn([](QWidget* modal) { qobject_cast<TErrorResponseDialogBox*>(modal)->accept(); });
    Round(*form);
    ASSERT_TRUE(carryOn.Ran());
    MailView& mail = form->Round().View();
    mail.RefreshShownMessages(form->Round());
    // The list is rebuilt from the round while the deletion is still waiting; a rebuild that
    // ignored waiting deletions would show two rows here.
    ASSERT_EQ(mail.ShownMessages.size(), 1);
    // Mailbox counts from one, unlike AccountAt and CycleAt: the remaining row belongs to home,
    // which has index 0 there and Mailbox 1 here.
    EXPECT_EQ(mail.ShownMessages.first().Mailbox, 1);

    form->Round().AccountAt(1).MailPort = 110;
    Round(*form);
    // With the port put right, the waiting deletion is carried out by this round without being
    // asked for again.
    EXPECT_TRUE(WaitUntil([&] { return dovecot_.MessageCount(kBob) == 0; }));
    EXPECT_EQ(dovecot_.MessageCount(kAlice), 1) << "the other mailbox's copy stays";
    EXPECT_TRUE(form->Round().CycleAt(0).PendingDeletes().PendingDeletes().isEmpty());
    EXPECT_TRUE(form->Round().CycleAt(1).PendingDeletes().PendingDeletes().isEmpty());
    form->StopCheckingButtonClick();
    form->close();
}

// Presses a button from the event loop, so the modal window it opens runs
// outside the driver's own step.
void PressLater(QAbstractButton* button)
{
    // The button is the timer's context object, so the click is dropped if the button is destroyed
    // first. A direct click would not return until the opened window closed, and would hold up the
    // handler that has to answer that window.
    QTimer::singleShot(0, button, [button] { button->click(); });
}

// Removes the account in the list's row through the account list, answering
// the question with Yes, and closes the list; the question's text.
QString RemoveThroughTheList(TMainForm& form, int row)
{
    // The timer looks at the active modal window every 10 ms, so these flags make each step happen
    // once: select the row and press Remove, answer the question, then close the list. They are
    // declared before the timer and so outlive it, as its handler refers to them.
    bool removing = false, closed = false;
    QString asked;
    QTimer remover;
    remover.setInterval(10);
    QObject::connect(&remover, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A window that is modal but not yet visible is left for a later tick.
        if (!modal || !modal->isVisible())
            return;
        if (auto* list = qobject_cast<TUserListForm*>(modal)) {
            if (!removing) {
                removing = true;
                list->AccountList->setCurrentRow(row);
                PressLater(list->RemoveButton);
            } else if (!asked.isEmpty() && form.Round().Count() == 1 && !closed) {
                // The list is closed only after the question was answered and a single account is
                // left, so this helper fits only a start with two accounts.
                closed = true;
                PressLater(list->CloseButton);
            }
        } else if (auto* question = qobject_cast<QMessageBox*>(modal); question && asked.isEmpty()) {
            // The stored text also serves as the mark that the question was answered, which keeps
            // a later tick from pressing Yes again.
            asked = question->text();
            PressLater(question->button(QMessageBox::Yes));
        }
    });
    remover.start();
    // The timer must be running before this call, because the windows it opens wait for the
    // timer's handler to answer them.
    form.ChangeMailInformationButtonClick();
    EXPECT_TRUE(WaitUntil([&] { return closed && !QApplication::activeModalWidget(); }));
    return asked;
}

TEST_F(MainFormAccounts, ARemovedAccountsMessagesLeaveTheOpenMessagesWindowAtOnce)
{
    auto form = StartAfterARound({1}, {2});
    TBaloonForm* window = ShowAllMessages(*form, QStringLiteral("2 Messages:\rAnn , Subject 1\rAnn , Subject 2\r"));
    ASSERT_EQ(AccountColumn(*window), (QStringList {"home", "work"}));

    // Nothing refreshes the window after this call, so the removal itself has to take work's row
    // out of the open grid and lower the count of new messages from 2 to 1.
    RemoveThroughTheList(*form, 1);
    ASSERT_EQ(GridRows(*window->MessageGrid), 1) << "work's message left with work";
    EXPECT_EQ(GridCell(*window->MessageGrid, 0, 1), QStringLiteral("Subject 1"));
    EXPECT_EQ(form->Round().View().NewMessageCount, 1);
    form->StopCheckingButtonClick();
    form->close();
}

TEST_F(MainFormAccounts, ASecondAccountAddedFromTheListIsCheckedAndGoesWithItsFilesWhenRemoved)
{
    dovecot_.AddMessage(kAlice, Message(1));
    dovecot_.AddMessage(kBob, Message(2));
    auto form = Start();
    // Bob's mailbox already holds a message, but the settings name alice alone, so the window
    // shows her user name and not a number of accounts.
    ASSERT_EQ(form->Round().Count(), 1);
    EXPECT_EQ(form->UserNameBox->text(), kAlice);

    // The account dialog's Accounts, the list's Add, a name, the new
    // account's dialog, then Close.
    bool accounts = false, named = false, typed = false, added = false, closed = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // The first account's dialog and the new account's dialog are of the same class. They are
        // told apart by address: the form's own dialog is used to reach the list, and any other
        // one is the new account's and gets filled in.
        if (auto* dialog = qobject_cast<TUserInformationForm*>(modal)) {
            if (dialog == &form->UserInformationForm() && !accounts) {
                accounts = true;
                PressLater(test::AccountsButton(*dialog));
            } else if (dialog != &form->UserInformationForm() && !typed) {
                typed = true;
                test::UserNameBox(*dialog)->setText(kBob);
                test::PasswordBox(*dialog)->setText(QStringLiteral("hidden"));
                test::POPHostBox(*dialog)->setText(QStringLiteral("127.0.0.1"));
                test::SecurityBox(*dialog)->setCurrentIndex(0);
                test::PortBox(*dialog)->setValue(110);
                PressLater(test::OkButton(*dialog));
            }
        } else if (auto* input = qobject_cast<QInputDialog*>(modal); input && !named) {
            named = true;
            input->setTextValue(QStringLiteral("work"));
            // Accepted from the event loop, like the button presses, so this handler returns
            // before the dialog closes.
            QTimer::singleShot(0, input, [input] { input->accept(); });
        } else if (auto* list = qobject_cast<TUserListForm*>(modal)) {
            // The list comes up twice, first to press Add and then, once the new account was typed
            // in and the round counts two, to press Close.
            if (!added) {
                added = true;
                PressLater(list->AddButton);
            } else if (typed && form->Round().Count() == 2 && !closed) {
                closed = true;
                PressLater(list->CloseButton);
            }
        }
    });
    driver.start();
    form->ChangeMailInformationButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return closed && !QApplication::activeModalWidget(); }));
    driver.stop();

    EXPECT_EQ(form->UserNameBox->text(), "2 accounts");
    const QByteArray ini = folder_.ReadFile(QStringLiteral("KORVEL.INI"));
    // The expected text pins the section's name and the order of its keys. It ends at the key
    // POPPassword, so the form in which the password is stored is not compared.
    EXPECT_TRUE(ini.contains("[Account2]\nName=work\nPOPHost=127.0.0.1\nPOPUser=bob\nPOPPassword")) << ini.constData();
    Round(*form);
    // One message from each mailbox: the new account takes part in the round without a restart.
    EXPECT_EQ(form->Round().View().NewMessageCount, 2);
    form->StopCheckingButtonClick();
    // Writes the id files now, so that the second account has a file on disk for the removal below
    // to delete.
    form->SaveState();
    ASSERT_EQ(folder_.ReadFile(QStringLiteral("OLDMESSAGES-2.ID")), QByteArray("<2@example.org>\r\n"));

    // Remove the second account: with several accounts the list opens at once.
    EXPECT_EQ(RemoveThroughTheList(*form, 1), "Stop watching the account work and forget it?");
    EXPECT_EQ(form->UserNameBox->text(), kAlice);
    EXPECT_FALSE(folder_.ReadFile(QStringLiteral("KORVEL.INI")).contains("Account2"));
    EXPECT_FALSE(QFile::exists(folder_.FilePath(QStringLiteral("OLDMESSAGES-2.ID"))));
    form->close();
}

TEST_F(MainFormAccounts, RemovingTheFirstAccountLetsTheNextTakeItsPlace)
{
    auto form = StartAfterARound({1}, {2});
    form->StopCheckingButtonClick();
    // Both accounts' id files are on disk before the removal, so the test can see the second one
    // take the place of the first.
    form->SaveState();

    RemoveThroughTheList(*form, 0);

    EXPECT_EQ(form->UserNameBox->text(), kBob);
    EXPECT_EQ(test::UserNameBox(form->UserInformationForm())->text(), kBob) << "the dialog shows the account now first";
    const QByteArray ini = folder_.ReadFile(QStringLiteral("KORVEL.INI"));
    EXPECT_TRUE(ini.contains("POPUser=bob")) << ini.constData();
    EXPECT_FALSE(ini.contains("alice") || ini.contains("Account2")) << ini.constData();
    // Bob's known ids moved with him to the first account's file: it holds message 2 and nothing
    // of alice's message 1, and the numbered file is gone.
    EXPECT_EQ(folder_.ReadFile(QStringLiteral("OLDMESSAGES.ID")), QByteArray("<2@example.org>\r\n"));
    EXPECT_FALSE(QFile::exists(folder_.FilePath(QStringLiteral("OLDMESSAGES-2.ID"))));

    // Bob's mail is known already; what comes now is new.
    dovecot_.AddMessage(kBob, Message(3));
    form->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([&] {
        return !form->Scheduler().Checking()
            && form->ConnectionMessageMemo->toPlainText().contains(QStringLiteral("Will retry after "));
    }));
    // Message 2 was seen when bob was the second account and still counts as known now that he is
    // the first, so only message 3 is new.
    EXPECT_EQ(form->Round().View().NewMessageCount, 1);
    form->StopCheckingButtonClick();
    form->close();
}

} // namespace
} // namespace korvel::test
