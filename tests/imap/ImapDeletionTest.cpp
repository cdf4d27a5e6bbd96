// Deleting the messages the user chose, by their keys: the folder is
// opened read-write only for them, only their UIDs are flagged, and only
// they are expunged.

#include "ImapDialogue.h"

#include "mail/ImapMessageKey.h"

namespace korvel::test {
namespace {

class ImapDeletion : public ImapDialogue {
protected:
    // The user chose the message of this UID, seen at the last check.
    void Choose(quint32 uid, quint32 validity = 77)
    {
        TMailInfo chosen;
        chosen.MessageId = "<" + QString::number(uid) + "@x>";
        chosen.Subject = QStringLiteral("Hi");
        chosen.From = QStringLiteral("Ann <ann@example.org>");
        chosen.ServerKey = ImapMessageKey({QStringLiteral("INBOX"), validity, uid, chosen.MessageId});
        deletes.QueueDelete(chosen);
    }
    // SELECT, the search finding 4, 5 and 9, and their headers.
    void ReadFolder(const QByteArray& capabilities)
    {
        SignIn(capabilities);
        OpenAndSearch(2, 77, "4 5 9", "SELECT");
        C(FetchCommand(4, "4:5,9"));
        S(FetchReply(1, 4, "<4@x>") + FetchReply(2, 5, "<5@x>") + FetchReply(3, 9, "<9@x>") + "K4 OK done\r\n");
    }
    void LogOut(int tag)
    {
        C("K" + QByteArray::number(tag) + " LOGOUT\r\n");
        S("* BYE bye\r\nK" + QByteArray::number(tag) + " OK done\r\n");
        ASSERT_TRUE(session->SessionComplete());
    }
};

TEST_F(ImapDeletion, WithUidPlusExactlyTheChosenUidsAreFlaggedAndExpunged)
{
    Choose(5);
    Choose(9);
    ReadFolder("IMAP4rev1 UIDPLUS");
    C("K5 UID STORE 5,9 +FLAGS.SILENT (\\Deleted)\r\nK6 UID EXPUNGE 5,9\r\n");
    S("K5 OK stored\r\n* 2 EXPUNGE\r\n* 2 EXPUNGE\r\nK6 OK expunged\r\n");
    LogOut(7);
    EXPECT_EQ(Ids(store.AllMessages), QStringList {"<4@x>"});
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
    EXPECT_EQ(DeletedLogLines().size(), 2);
}

TEST_F(ImapDeletion, WithoutUidPlusExpungeGoesOnlyWhenNoOtherMessageIsFlagged)
{
    struct Case {
        const char* name;
        QByteArray flaggedAlready; // the answer to UID SEARCH DELETED
        QByteArray commands; // what follows it
        bool logsLeftFlagged;
    };
    const QList<Case> cases = {
        {"none flagged", "* SEARCH\r\n", "K6 UID STORE 5 +FLAGS.SILENT (\\Deleted)\r\nK7 EXPUNGE\r\n", false},
        {"only the chosen one flagged", "* SEARCH 5\r\n", "K6 UID STORE 5 +FLAGS.SILENT (\\Deleted)\r\nK7 EXPUNGE\r\n",
         false},
        {"another one flagged", "* SEARCH 2 5\r\n", "K6 UID STORE 5 +FLAGS.SILENT (\\Deleted)\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deletes.Clear();
        Choose(5);
        Start();
        ReadFolder("IMAP4rev1");
        C("K5 UID SEARCH DELETED\r\n");
        S(c.flaggedAlready + "K5 OK done\r\n");
        C(c.commands);
        const bool expunge = c.commands.contains("EXPUNGE");
        S(expunge ? "K6 OK done\r\nK7 OK done\r\n" : "K6 OK done\r\n");
        LogOut(expunge ? 8 : 7);
        EXPECT_EQ(TakeEvents().filter("flagged \\Deleted and left").size(), c.logsLeftFlagged ? 1 : 0);
        EXPECT_EQ(Ids(store.AllMessages), (QStringList {"<4@x>", "<9@x>"}));
        EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
    }
}

TEST_F(ImapDeletion, AChoiceTheFolderNoLongerMatchesDeletesNothingAndStaysQueued)
{
    struct Case {
        const char* name;
        quint32 uid;
        quint32 validity;
    };
    // Read in another client (no longer unseen), or the folder renumbered:
    // the same UID may now be another message.
    for (const Case& c : {Case {"no longer unseen", 6, 77}, Case {"another UIDVALIDITY", 5, 76}}) {
        SCOPED_TRACE(c.name);
        deletes.Clear();
        Choose(c.uid, c.validity);
        Start();
        ReadFolder("IMAP4rev1 UIDPLUS");
        LogOut(5);
        EXPECT_EQ(store.AllMessages.size(), 3);
        EXPECT_EQ(deletes.PendingDeletes().size(), 1);
    }
}

TEST_F(ImapDeletion, ARefusedStoreEndsTheCheckAndTheChoiceStaysQueued)
{
    Choose(5);
    ReadFolder("IMAP4rev1 UIDPLUS");
    C("K5 UID STORE 5 +FLAGS.SILENT (\\Deleted)\r\nK6 UID EXPUNGE 5\r\n");
    S("K5 NO [CANNOT] read-only\r\n");
    EXPECT_EQ(Aborts(), QStringList {"abort: NO [CANNOT] read-only"});
    host.events.clear();
    EXPECT_EQ(deletes.PendingDeletes().size(), 1);
}

} // namespace
} // namespace korvel::test
