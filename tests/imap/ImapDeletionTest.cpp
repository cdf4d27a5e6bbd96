// Deleting the messages the user chose, by their keys: the folder is
// opened read-write only for them, and only they are removed: expunged by
// UID with UIDPLUS, else moved to the Trash folder.

#include "ImapDialogue.h"

#include "base/ServerText.h"
#include "mail/ImapMessageKey.h"

namespace korvel::test {
namespace {

// A test queues its choices before the session opens the folder, because ReadFolder expects
// SELECT, which only a queued deletion brings. The base class's TearDown fails a test that leaves
// client bytes unchecked or an abort among the events, so a test that expects an abort clears
// host.events itself.
class ImapDeletion : public ImapDialogue {
protected:
    // The user chose the message of this UID, seen at the last check.
    void Choose(quint32 uid, quint32 validity = 77)
    {
        TMailInfo chosen;
        chosen.MessageId = "<" + QString::number(uid) + "@x>";
        chosen.Subject = QStringLiteral("Hi");
        chosen.From = QStringLiteral("Ann <ann@example.org>");
        // The key has to match what the folder reports: with the default validity, Choose(5) names
        // INBOX, 77, 5 and <5@x>, as ReadFolder's replies do. Another UID or validity gives a key
        // that matches none of them.
        chosen.ServerKey = ImapMessageKey({QStringLiteral("INBOX"), validity, uid, chosen.MessageId});
        deletes.QueueDelete(chosen);
    }
    // SELECT, the search finding 4, 5 and 9, and their headers.
    void ReadFolder(const QByteArray& capabilities)
    {
        // Signing in takes K1, SELECT K2, the search K3 and the FETCH K4, so whatever the deletion
        // sends starts at K5.
        SignIn(capabilities);
        OpenAndSearch(2, 77, "4 5 9", "SELECT");
        C(FetchCommand(4, "4:5,9"));
        S(FetchReply(1, 4, "<4@x>") + FetchReply(2, 5, "<5@x>") + FetchReply(3, 9, "<9@x>") + "K4 OK done\r\n");
    }
    void LogOut(int tag)
    {
        // The caller passes the tag, since the number of commands before LOGOUT depends on the way
        // of deleting. As C compares everything written since the last call, an extra command
        // before LOGOUT fails here too.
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
    // Both commands are expected in one go: EXPUNGE is sent without waiting for the answer to
    // STORE.
    C("K5 UID STORE 5,9 +FLAGS.SILENT (\\Deleted)\r\nK6 UID EXPUNGE 5,9\r\n");
    // EXPUNGE answers carry sequence numbers, not UIDs. Once message 2 (UID 5) is gone, message 3
    // (UID 9) moves up to 2, so the same line comes twice.
    S("K5 OK stored\r\n* 2 EXPUNGE\r\n* 2 EXPUNGE\r\nK6 OK expunged\r\n");
    LogOut(7);
    EXPECT_EQ(Ids(store.AllMessages), QStringList {"<4@x>"});
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
    EXPECT_EQ(DeletedLogLines().size(), 2);
}

// Without UIDPLUS an EXPUNGE would also remove what another client flagged
// \Deleted: the chosen messages go to the Trash folder and nothing is expunged.
TEST_F(ImapDeletion, WithoutUidPlusTheChosenMessagesGoToTheTrashFolder)
{
    struct Case {
        const char* name;
        QByteArray capabilities;
        QByteArray list; // the LIST command Korvel sends
        QByteArray listed; // the server's answer to it
        QList<QByteArray> commands; // what follows, each sent once the one before is answered
        // The folder name as the log shows it, which for a long name is cut and ends in dots.
        QString trash;
    };
    const QByteArray longest(ImapSession::kMaxTrashNameOctets, 'x');
    // In the second case the first Trash is \Noselect and Projects.Trash is not directly under
    // INBOX, so both are passed over. INBOX.Trash comes as a literal of 11 octets, and without
    // MOVE it takes COPY and then STORE.
    const QList<Case> cases = {
        {"MOVE, the folder marked \\Trash before one named Trash",
         "IMAP4rev1 MOVE SPECIAL-USE",
         "K5 LIST \"\" \"*\" RETURN (SPECIAL-USE)\r\n",
         "* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST (\\HasNoChildren) \"/\" Trash\r\n"
         "* LIST (\\HasNoChildren \\Trash) \"/\" \"Deleted Items\"\r\n",
         {"K6 UID MOVE 5,9 \"Deleted Items\"\r\n"},
         "Deleted Items"},
        {"COPY then flag, Trash under INBOX",
         "IMAP4rev1",
         "K5 LIST \"\" \"*\"\r\n",
         "* LIST (\\Noselect) \".\" Trash\r\n* LIST () \".\" Projects.Trash\r\n* LIST () \".\" {11}\r\nINBOX.Trash\r\n",
         {"K6 UID COPY 5,9 \"INBOX.Trash\"\r\n", "K7 UID STORE 5,9 +FLAGS.SILENT (\\Deleted)\r\n"},
         "INBOX.Trash"},
        {"a Trash name as long as Korvel takes",
         "IMAP4rev1 MOVE",
         "K5 LIST \"\" \"*\"\r\n",
         "* LIST (\\Trash) \"/\" " + longest + "\r\n",
         {"K6 UID MOVE 5,9 \"" + longest + "\"\r\n"},
         QString::fromLatin1(longest.left(kMaxShownTextLength)) + QStringLiteral("...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deletes.Clear();
        Choose(5);
        Choose(9);
        // A new session starts its tags at K1 again, which ReadFolder relies on. The log file is
        // removed next, so that the two lines counted below are this case's own.
        Start();
        QFile::remove(workFolder.filePath(QStringLiteral("deletedmessages.TXT")));
        ReadFolder(c.capabilities);
        C(c.list);
        S(c.listed + "K5 OK done\r\n");
        // LIST was K5. After a single MOVE the LOGOUT is K7, after COPY and STORE it is K8.
        int tag = 6;
        for (const QByteArray& command : c.commands) {
            // Checked before the answer is given: a STORE sent before COPY's OK would show up here
            // as extra bytes.
            C(command);
            S("K" + QByteArray::number(tag++) + " OK done\r\n");
        }
        LogOut(tag);
        const QStringList moved = TakeEvents().filter(QStringLiteral("log: Deleting by moving to "));
        ASSERT_EQ(moved.size(), 1);
        // The blank after the name makes the comparison cover the whole name, not just its
        // beginning.
        EXPECT_TRUE(moved.first().startsWith(QStringLiteral("log: Deleting by moving to ") + c.trash + u' '))
            << moved.first().toStdString();
        EXPECT_EQ(Ids(store.AllMessages), QStringList {"<4@x>"});
        EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
        EXPECT_EQ(DeletedLogLines().size(), 2);
    }
}

TEST_F(ImapDeletion, WithoutUidPlusOrATrashFolderTheDeletionIsRefusedAndStaysQueued)
{
    struct Case {
        const char* name;
        QByteArray listed;
        const char* why = "INBOX has no Trash folder to move them to";
    };
    // The literal of 7 octets holds a line break, which a quoted string cannot carry. The overlong
    // name is one octet above the limit that the test before still accepts.
    const QList<Case> cases = {
        {"no Trash", "* LIST () \"/\" INBOX\r\n* LIST () \"/\" Sent\r\n"},
        {"a Trash that holds no messages", "* LIST (\\Noselect) \"/\" Trash\r\n"},
        {"Trash only deeper down", "* LIST () \"/\" Projects/Trash\r\n"},
        {"a name no command can carry", "* LIST (\\Trash) \"/\" {7}\r\nTr\r\nash\r\n"},
        {"a name longer than Korvel takes",
         "* LIST (\\Trash) \"/\" " + QByteArray(ImapSession::kMaxTrashNameOctets + 1, 'x') + "\r\n"},
        // Moved to itself, a message would stay where it is.
        {"the folder is the Trash folder", "* LIST (\\Trash) \"/\" INBOX\r\n", "INBOX is its Trash folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deletes.Clear();
        Choose(5);
        Start();
        QFile::remove(workFolder.filePath(QStringLiteral("deletedmessages.TXT")));
        // MOVE is offered, so the refusal can only come from the folder list.
        ReadFolder("IMAP4rev1 MOVE");
        C("K5 LIST \"\" \"*\"\r\n");
        S(c.listed + "K5 OK done\r\n");
        // LOGOUT directly follows LIST as K6: nothing was flagged, copied or moved.
        LogOut(6);
        const QStringList events = TakeEvents();
        const QString refused = QStringLiteral("Not deleted: the mail server cannot expunge only the chosen messages "
                                               "(no UIDPLUS) and ")
            + QString::fromLatin1(c.why);
        EXPECT_TRUE(events.contains(QStringLiteral("status: ") + refused)) << events.join(u'\n').toStdString();
        EXPECT_TRUE(events.contains(QStringLiteral("log: ") + refused));
        EXPECT_EQ(deletes.PendingDeletes().size(), 1);
        EXPECT_EQ(DeletedLogLines().value(0), QStringLiteral("Message Not Delete"));
    }
}

TEST_F(ImapDeletion, ARefusedCopyToTrashFlagsNothingAndTheChoiceStaysQueued)
{
    Choose(5);
    ReadFolder("IMAP4rev1");
    C("K5 LIST \"\" \"*\"\r\n");
    S("* LIST () \"/\" Trash\r\nK5 OK done\r\n");
    C("K6 UID COPY 5 \"Trash\"\r\n");
    // No STORE may follow the refused COPY. TearDown would find its bytes in host.written.
    S("K6 NO [OVERQUOTA] quota exceeded\r\n");
    EXPECT_EQ(Aborts(), QStringList {"abort: NO [OVERQUOTA] quota exceeded"});
    host.events.clear();
    EXPECT_EQ(deletes.PendingDeletes().size(), 1);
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
        // UID 6 is not among the 4, 5 and 9 found, and validity 76 differs from the 77 the server
        // reports. UIDPLUS is offered, so a match would have sent STORE as K5, where LOGOUT is
        // expected.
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
    // EXPUNGE is already on its way when STORE is refused, and K6 stays unanswered: the NO alone
    // ends the check.
    S("K5 NO [CANNOT] read-only\r\n");
    EXPECT_EQ(Aborts(), QStringList {"abort: NO [CANNOT] read-only"});
    host.events.clear();
    EXPECT_EQ(deletes.PendingDeletes().size(), 1);
}

} // namespace
} // namespace korvel::test
