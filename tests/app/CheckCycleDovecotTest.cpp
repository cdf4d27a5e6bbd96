// The check cycle against a real Dovecot on 127.0.0.1:110: a whole check,
// its log and status lines, and new mail told from mail already seen over
// several checks, also of an IMAP folder that its server renumbered.

#include "CheckCycleFixture.h"
#include "mail/ImapMessageKey.h"
#include "mail/MessageIdKey.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

namespace korvel::test {
namespace {

QByteArray Message(int n)
{
    return MakeRawMessage(QStringLiteral("Ann Example <ann@example.org>"), QStringLiteral("alice@example.org"),
                          QStringLiteral("Subject %1").arg(n), QStringLiteral("<%1@example.org>").arg(n),
                          QStringLiteral("Body %1").arg(n));
}

// Each test gets a Dovecot of its own with alice as its user, so mailbox and seen keys start
// afresh.
class CheckCycleDovecot : public CheckCycleFixture {
protected:
    void SetUp() override
    {
        CheckCycleFixture::SetUp();
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
    }

    // One check started by the timer, waited for to its end.
    void Check()
    {
        // Calling the timer's handler directly starts the check without waiting for the interval
        // to pass.
        scheduler_->MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
        ASSERT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
    }

    // alice's account speaks IMAP to the Dovecot, whose INBOX holds messages 1 and 2.
    void UseImapWithTwoMessages()
    {
        // SetUp has already started the server, so its IMAP port can be asked for here; the
        // account must be changed before the check that is to use it.
        account_.Protocol = TMailProtocol::Imap;
        account_.MailPort = dovecot_.ImapPort();
        dovecot_.AddMessage(QStringLiteral("alice"), Message(1));
        dovecot_.AddMessage(QStringLiteral("alice"), Message(2));
    }

    DovecotServer dovecot_;
};

TEST_F(CheckCycleDovecot, ATwoMessageCheckWritesTheLogAndStatusLinesInOrder)
{
    dovecot_.AddMessage(QStringLiteral("alice"), Message(1));
    dovecot_.AddMessage(QStringLiteral("alice"), Message(2));
    // Message 1 counts as seen before the first check, so of the two messages only message 2 is
    // new.
    cycle_->Mail().SeenIds = QStringList { MessageIdKey(QStringLiteral("<1@example.org>")) };

    Check();

    // Dovecot offers PIPELINING: the lines below come from the pipelined session.
    EXPECT_TRUE(cycle_->Session().Capabilities().Pipelining);
    // The whole list is compared, so an extra line, a missing blank one or a changed order fails
    // the test.
    EXPECT_EQ(LogLines(), (QStringList {
                              QStringLiteral("Will Start MailChecking Now"),
                              QStringLiteral("Time : 15:04:57"),
                              QString(),
                              QString(),
                              QStringLiteral("TOP 1 1"),
                              QStringLiteral("Extracting the header information For Mail Number : 1"),
                              QStringLiteral("TOP 2 1"),
                              QStringLiteral("Extracting the header information For Mail Number : 2"),
                              QStringLiteral("Finishing with Mail Stuff"),
                              QStringLiteral("TotalMessages : 2"),
                              QStringLiteral("TotalNewMessages : 1"),
                          }));

    const QStringList& status = view_.statusLines;
    // first() and last() below need a list that is not empty, hence the fatal check.
    ASSERT_GE(status.size(), 6);
    EXPECT_EQ(status.first(), QStringLiteral("Connecting to 127.0.0.1"));
    EXPECT_TRUE(status.contains(QStringLiteral("User Accepted")));
    // Only the start of the line is matched, since the size that follows depends on the stored
    // messages.
    EXPECT_EQ(status.filter(QStringLiteral("You have 2 messages of ")).size(), 1);
    EXPECT_TRUE(status.contains(QStringLiteral("Disconnecting from 127.0.0.1")));
    EXPECT_TRUE(status.contains(QStringLiteral("Disconnecting Date : 12/15/2026 Time : 03:04:57 PM")));
    // The retry time is the disconnecting time plus the interval: 03:04:57 and 10 seconds give
    // 03:05:07.
    EXPECT_EQ(status.last(), QStringLiteral("Will retry after 10 Seconds At : 03:05:07 PM"));

    EXPECT_TRUE(scheduler_->MailCheckTimer().isActive());
    ASSERT_EQ(cycle_->Mail().AllMessages.size(), 2);
    EXPECT_EQ(cycle_->Mail().AllMessages[1].Subject, QStringLiteral("Subject 2"));
    EXPECT_EQ(cycle_->Mail().AllMessages[1].SenderName, QStringLiteral("Ann Example"));
    EXPECT_EQ(cycle_->Mail().NewMessages.size(), 1);
}

TEST_F(CheckCycleDovecot, NewMailIsCountedOnceAndLeavesTheSeenKeysWhenItLeavesTheMailbox)
{
    const QString alice = QStringLiteral("alice");
    dovecot_.AddMessage(alice, Message(1));
    dovecot_.AddMessage(alice, Message(2));
    // The returned name is kept because RemoveMessage needs it to find this message again.
    const QString third = dovecot_.AddMessage(alice, Message(3));

    Check();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 3);
    Check();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 0);
    EXPECT_EQ(LogLines().last(), QStringLiteral("TotalNewMessages : 0"));

    dovecot_.AddMessage(alice, Message(4));
    Check();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 1);

    ASSERT_TRUE(dovecot_.RemoveMessage(alice, third));
    Check();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 0);
    // Message 3 has left the mailbox and its key went with it, while the keys of 1, 2 and 4 stay
    // in mailbox order. An exact comparison also catches a key stored twice.
    EXPECT_EQ(cycle_->Mail().SeenIds,
              (QStringList { QStringLiteral("<1@example.org>"), QStringLiteral("<2@example.org>"),
                             QStringLiteral("<4@example.org>") }));
}

TEST_F(CheckCycleDovecot, AWrongPasswordAsksTheUser)
{
    account_.MailPassword = QStringLiteral("wrong");
    // Check() cannot be used here: it fails on any error text, and this test expects one.
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    EXPECT_EQ(view_.errorTexts, QStringList { QStringLiteral("Password not recognized") });
}

TEST_F(CheckCycleDovecot, AnImapAccountIsCheckedByTheSameCycleAndADeletionReachesOnlyTheChosenMessage)
{
    if (!DovecotServer::HasImap())
        GTEST_SKIP() << "Dovecot's IMAP (package dovecot-imapd) is not installed";
    UseImapWithTwoMessages();

    Check();
    ASSERT_EQ(cycle_->Mail().AllMessages.size(), 2);
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 2);
    // The view is told the number of messages in the mailbox, which here equals the number of new
    // ones.
    EXPECT_EQ(view_.checkedCounts.last(), 2);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("TotalMessages : 2"))) << LogLines().join(u'|').toStdString();

    // Checked again: the same unseen mail, none of it new.
    Check();
    EXPECT_EQ(cycle_->Mail().AllMessages.size(), 2);
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 0);

    // Message 1 chosen for deletion: the next check deletes it alone.
    cycle_->PendingDeletes().QueueDelete(cycle_->Mail().AllMessages.first());
    Check();
    // The server's own count is asked as well, so a message merely dropped from the cycle's list
    // would not pass.
    EXPECT_EQ(dovecot_.MessageCount(QStringLiteral("alice")), 1);
    ASSERT_EQ(cycle_->Mail().AllMessages.size(), 1);
    EXPECT_EQ(cycle_->Mail().AllMessages.first().MessageId, QStringLiteral("<2@example.org>"));

    // Back to POP3 at the next check: the same cycle speaks it.
    account_.Protocol = TMailProtocol::Pop3;
    // Both protocols serve the same mailbox, so the check over POP3 must find the one message that
    // the deletion left.
    account_.MailPort = 110;
    Check();
    EXPECT_EQ(cycle_->Mail().AllMessages.size(), 1);
}

// Dovecot gives a folder a new UIDVALIDITY when its UID list and indexes
// are gone (removed while it is stopped): every UID may now name another
// message, and the mail already told of is still not told again.
TEST_F(CheckCycleDovecot, AnImapFolderWithANewUidValidityAnnouncesNothingOld)
{
    if (!DovecotServer::HasImap())
        GTEST_SKIP() << "Dovecot's IMAP (package dovecot-imapd) is not installed";
    UseImapWithTwoMessages();
    Check();
    ASSERT_EQ(cycle_->Mail().NewMessageCount, 2);
    // The key is parsed now because the next check fills AllMessages anew; its UIDVALIDITY is
    // compared with the later one below.
    const auto before = ParseImapMessageKey(cycle_->Mail().AllMessages.first().ServerKey);
    ASSERT_TRUE(before);

    // A running Dovecot could still use these files or write them again, so it is stopped before
    // they are removed.
    dovecot_.Stop();
    QDir maildir(dovecot_.Folder() + QStringLiteral("/mail/alice/Maildir"));
    const QStringList indexes
        = maildir.entryList({QStringLiteral("dovecot-uidlist"), QStringLiteral("dovecot.index*")});
    // The UID list holds the folder's UIDVALIDITY. If it were not found here, nothing would force
    // a new value and the test would prove nothing.
    ASSERT_TRUE(indexes.contains(QStringLiteral("dovecot-uidlist"))) << indexes.join(u' ').toStdString();
    for (const QString& name : indexes)
        ASSERT_TRUE(maildir.remove(name)) << name.toStdString();
    // One truly new message arrives with the renumbering, so the test can tell "nothing old is
    // announced" from "nothing is announced at all".
    dovecot_.AddMessage(QStringLiteral("alice"), Message(3));
    ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
    // The port is read again after the restart rather than assumed to be the same.
    account_.MailPort = dovecot_.ImapPort();

    Check();
    ASSERT_EQ(cycle_->Mail().AllMessages.size(), 3);
    const auto after = ParseImapMessageKey(cycle_->Mail().AllMessages.first().ServerKey);
    ASSERT_TRUE(after);
    // With an unchanged UIDVALIDITY the counts below would hold without any renumbering, so this
    // condition is checked first.
    ASSERT_NE(after->UidValidity, before->UidValidity) << "Dovecot kept the folder's UIDVALIDITY";
    // Three messages are listed under a new UIDVALIDITY, yet only message 3 is new: messages 1 and
    // 2 are recognized by something other than their server key.
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 1);
    ASSERT_EQ(cycle_->Mail().NewMessages.size(), 1);
    EXPECT_EQ(cycle_->Mail().NewMessages.first().MessageId, QStringLiteral("<3@example.org>"));
}

} // namespace
} // namespace korvel::test
