// Queued deletions carried out by the next check, and logged when not.

#include "RecordingHost.h"

namespace korvel::test {
namespace {

// A queued entry as it looks before a check has matched it: -1 stands for no message number.
TDeleteMailInfo Entry(const char* messageId) { return {-1, messageId, "", ""}; }

class Deletion : public Pop3Dialogue {
protected:
    // Goes through QueueDelete as a user's request would, with a sender that most tests need not
    // care about.
    void Queue(const QString& messageId, const QString& subject, const QString& from = QStringLiteral("Ann"))
    {
        TMailInfo message;
        message.MessageId = messageId;
        message.Subject = subject;
        message.From = from;
        deletes.QueueDelete(message);
    }
    // Numbered(5) has the id <5@x> and the subject S5, so it fits what Queue("<5@x>", "S5") asked
    // for.
    static QByteArray Numbered(int n) { return TopReply("<" + QByteArray::number(n) + "@x>", "S" + QByteArray::number(n)); }
    QStringList QueuedIds() const
    {
        QStringList ids;
        for (const TDeleteMailInfo& entry : deletes.PendingDeletes())
            ids << entry.MessageId;
        return ids;
    }
};

TEST_F(Deletion, DeleGoesOutInQueueOrderAndSettlingLogsWhatWasNotFound)
{
    Queue("<5@x>", "S5");
    Queue("<gone@x>", "Gone", "Nobody");
    Queue("<2@X>", "S2"); // matched whatever the letter case
    LogIn("+OK 5 500\r\n");
    for (int n = 1; n <= 4; ++n) {
        C("TOP " + QByteArray::number(n) + " 1\r\n");
        S(Numbered(n));
    }
    // Apart from the loop, because the reply to the last TOP is what sets off the deletions.
    C("TOP 5 1\r\n");
    S(Numbered(5));
    // Message 5 before 2: the queue's order counts, not the mailbox's. The entry between them was
    // not found and gets no DELE.
    C("DELE 5\r\n");
    S("+OK message 5 deleted\r\n");
    C("DELE 2\r\n");
    S("+OK\r\n");
    C("QUIT\r\n");
    // A deletion is logged when its DELE goes out. The entry not found appears only after the
    // server has answered QUIT, when the check is settled.
    EXPECT_EQ(DeletedLogLines(), (QStringList {"From : Ann <ann@example.org>, Subject : S5, 03/09/24",
                                               "From : Ann <ann@example.org>, Subject : S2, 03/09/24"}));
    S("+OK\r\n");

    EXPECT_EQ(DeletedLogLines().mid(2), (QStringList {"Message Not Delete", "From :Nobody, Subject :Gone03/09/24"}));
    QStringList left;
    for (const TMailInfo& message : store.AllMessages)
        left << message.MessageId;
    // Records leave the summary only for messages deleted in this check, and the seen ids shrink
    // with them.
    EXPECT_EQ(left, (QStringList {"<1@x>", "<3@x>", "<4@x>"}));
    EXPECT_EQ(store.SeenIds, (QStringList {"<1@x>", "<3@x>", "<4@x>"}));
    EXPECT_EQ(QueuedIds(), QStringList {"<gone@x>"});
    // The entry not found stays queued for a later check, with no number from this one.
    EXPECT_EQ(deletes.PendingDeletes().first().MessageNumber, -1);
}

TEST_F(Deletion, RefusedDeleKeepsEveryEntryQueuedForTheNextCheck)
{
    Queue("<1@x>", "S1");
    Queue("<2@x>", "S2");
    LogIn("+OK 2\r\n");
    S(Numbered(1));
    S(Numbered(2));
    C("TOP 1 1\r\nTOP 2 1\r\nDELE 1\r\n");
    S("+OK\r\n");
    C("DELE 2\r\n");
    // POP3 removes messages only after QUIT. With the session broken off here, even the accepted
    // DELE 1 has no effect, so both entries must stay.
    S("-ERR mailbox locked\r\n");
    EXPECT_EQ(TakeEvents().last(), "abort: -ERR mailbox locked");
    EXPECT_EQ(QueuedIds(), (QStringList {"<1@x>", "<2@x>"}));
    EXPECT_EQ(DeletedLogLines().size(), 2); // both DELE lines were written before the answers

    // Next check: message 1 is gone meanwhile; numbers from the failed
    // session do not carry over.
    session.ResetForConnection();
    session.ConnectionMade();
    LogIn("+OK 1\r\n");
    S(Numbered(2));
    // The remaining message has moved up from 2 to 1. Had its old number been kept, the wrong DELE
    // would go out.
    C("TOP 1 1\r\nDELE 1\r\n");
    S("+OK\r\n");
    C("QUIT\r\n");
    S("+OK\r\n");
    EXPECT_EQ(QueuedIds(), QStringList {"<1@x>"});
    EXPECT_EQ(DeletedLogLines().mid(2), (QStringList {"From : Ann <ann@example.org>, Subject : S2, 03/09/24",
                                                      "Message Not Delete", "From :Ann, Subject :S103/09/24"}));
}

// A server that pipelines gets QUIT with the last TOP, but not while a
// deletion waits: its DELE comes first. A deletion asked for after QUIT
// went waits for the next check.
TEST_F(Deletion, PipelinedQuitNeverGoesBeforeADele)
{
    Queue("<2@x>", "S2");
    LogInTo(2, true, "200");
    // QUIT is held back here, since a queued entry may still turn into a DELE once the headers are
    // in.
    C("TOP 1 1\r\nTOP 2 1\r\n");
    S(Numbered(1) + Numbered(2));
    C("DELE 2\r\n");
    S("+OK\r\n");
    C("QUIT\r\n");
    S("+OK\r\n");
    EXPECT_TRUE(QueuedIds().isEmpty());

    session.ResetForConnection();
    session.ConnectionMade();
    LogInTo(2, true, "200");
    // With nothing queued, QUIT can go along with the last TOP.
    C("TOP 1 1\r\nTOP 2 1\r\nQUIT\r\n");
    Queue("<1@x>", "S1"); // asked for while the headers come
    S(Numbered(1) + Numbered(2));
    C("");
    S("+OK\r\n");
    EXPECT_EQ(QueuedIds(), QStringList {"<1@x>"});
    // The header of <1@x> came by after it was queued, yet no number may stick: the session is
    // already quitting.
    EXPECT_EQ(deletes.PendingDeletes().first().MessageNumber, -1);
    EXPECT_EQ(DeletedLogLines().mid(1), (QStringList {"Message Not Delete", "From :Ann, Subject :S103/09/24"}));
}

TEST_F(Deletion, EmptyMailboxSkipsDeletionAndLogsEveryEntry)
{
    Queue("<1@x>", "S1");
    // Without messages there are no headers to match, so QUIT follows at once and the entry is
    // logged as not deleted.
    LogIn("+OK 0 0\r\n");
    C("QUIT\r\n");
    S("+OK\r\n");
    EXPECT_EQ(DeletedLogLines(), (QStringList {"Message Not Delete", "From :Ann, Subject :S103/09/24"}));
    EXPECT_EQ(QueuedIds(), QStringList {"<1@x>"});
}

TEST_F(Deletion, SharedMessageIdTakesTheLaterNumberAndBothRecordsLeave)
{
    Queue("<dup@x>", "Twice");
    LogIn("+OK 3\r\n");
    S(TopReply("<dup@x>"));
    S(Numbered(2));
    S(TopReply("<dup@x>"));
    // An entry holds a single number, so the match at 3 replaces the one at 1 and one DELE goes
    // out.
    C("TOP 1 1\r\nTOP 2 1\r\nTOP 3 1\r\nDELE 3\r\n");
    S("+OK\r\n");
    C("QUIT\r\n");
    S("+OK\r\n");
    // Records are dropped by id, so both copies of <dup@x> leave.
    ASSERT_EQ(store.AllMessages.size(), 1);
    EXPECT_EQ(store.AllMessages[0].MessageId, "<2@x>");
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
}

// Messages without a Message-Id: the entry names one by From and Subject.
static QByteArray KeylessReply(const QByteArray& subject, const QByteArray& messageId = {})
{
    // Without an id the header line is left out altogether, not sent empty.
    const QByteArray idLine = messageId.isEmpty() ? QByteArray() : "Message-Id: " + messageId + "\r\n";
    return "+OK\r\nFrom: Ann <ann@example.org>\r\n" + idLine + "Subject: " + subject + "\r\n\r\nbody\r\n.\r\n";
}

// Every Message-Id that gives no key is as good as none: the entry deletes
// the message chosen, not another one with the same id.
class KeylessDeletion : public Deletion, public ::testing::WithParamInterface<IdWithoutKey> {};

TEST_P(KeylessDeletion, AnEntryWithoutKeyDeletesOnlyTheMessageChosen)
{
    const QByteArray id = GetParam().messageId;
    // With no usable id the match rests on sender and subject, so the sender is queued in the full
    // form the header will have.
    Queue(QString::fromUtf8(id), "First", "Ann <ann@example.org>");
    LogIn("+OK 3\r\n");
    S(KeylessReply("First", id));
    S(Numbered(2));
    // Same id and sender as the first message; only the subject tells them apart, and this one
    // must survive.
    S(KeylessReply("Second", id));
    C("TOP 1 1\r\nTOP 2 1\r\nTOP 3 1\r\nDELE 1\r\n");
    S("+OK\r\n");
    C("QUIT\r\n");
    S("+OK\r\n");
    QStringList left;
    for (const TMailInfo& message : store.AllMessages)
        left << message.Subject;
    EXPECT_EQ(left, (QStringList {"S2", "Second"}));
    EXPECT_EQ(DeletedLogLines(), QStringList {"From : Ann <ann@example.org>, Subject : First, 03/09/24"});
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
}

TEST_P(KeylessDeletion, AQueuedMessageWithoutKeyLeavesTheSummaryAloneOfItsKind)
{
    // The fields go in by position, with the bare sender name second and the full From fourth.
    const auto message = [](const char* id, const char* subject) {
        return TMailInfo {id, "Ann ", subject, "Ann <ann@x>", "", ""};
    };
    const char* id = GetParam().messageId;
    // The first and fourth records equal the queued one in id, sender and subject, and both go.
    // The others differ in subject or have a usable id of their own.
    TMailList all {message(id, "A"), message(id, "B"), message("<c@x>", "A"), message(id, "A"), message("", "B")};
    DeletionQueue deletes;
    deletes.QueueDelete(message(id, "A"));
    deletes.DropQueuedFromAll(all);
    EXPECT_EQ(all, (TMailList {message(id, "B"), message("<c@x>", "A"), message("", "B")}));
}

// Each id of the shared table runs through both tests above.
INSTANTIATE_TEST_SUITE_P(Table, KeylessDeletion, ::testing::ValuesIn(kIdsWithoutKey), IdWithoutKeyName);

TEST_F(Deletion, AnEntryWithoutIdThatFitsSeveralMessagesDeletesNoneOfThem)
{
    // Three messages fit this entry equally well. Deleting one would be a guess, so none is
    // deleted and the entry stays queued.
    Queue("", "Same", "Ann <ann@example.org>");
    LogIn("+OK 3\r\n");
    for (int n = 0; n < 3; ++n)
        S(KeylessReply("Same"));
    C("TOP 1 1\r\nTOP 2 1\r\nTOP 3 1\r\nQUIT\r\n");
    S("+OK\r\n");
    EXPECT_EQ(store.AllMessages.size(), 3);
    EXPECT_EQ(DeletedLogLines(),
              (QStringList {"Message Not Delete", "From :Ann <ann@example.org>, Subject :Same03/09/24"}));
    ASSERT_EQ(deletes.PendingDeletes().size(), 1);
}

TEST_F(Deletion, TheLogShowsSenderAndSubjectAsPeopleReadThemWhileMatchingUsesTheValuesAsReceived)
{
    // Encoded as in a mail header: C3 BC is ü and C3 9F is ß, which gives Grüße.
    const QString germanSubject = QStringLiteral("=?utf-8?q?Gr=C3=BC=C3=9Fe?=");
    Queue("<1@x>", germanSubject);
    Queue("<gone@x>", germanSubject, "=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <j@x.de>");
    LogIn("+OK 1\r\n");
    S(TopReply("<1@x>", germanSubject.toLatin1()));
    C("TOP 1 1\r\nDELE 1\r\n");
    S("+OK\r\n");
    C("QUIT\r\n");
    S("+OK\r\n");
    EXPECT_EQ(DeletedLogLines(),
              (QStringList {"From : Ann <ann@example.org>, Subject : Grüße, 03/09/24", "Message Not Delete",
                            "From :Jürgen Müller <j@x.de>, Subject :Grüße03/09/24"}));
    ASSERT_EQ(deletes.PendingDeletes().size(), 1);
    // The queue keeps the encoded form, as the next check compares it with the header as received.
    EXPECT_EQ(deletes.PendingDeletes().first().Subject, germanSubject);
}

TEST(DeletionQueue, QueuedMessageNumberCountsMatchedEntriesOnly)
{
    DeletionQueue deletes;
    for (const char* id : {"<a>", "<b>", "<c>"})
        deletes.QueueDelete(TMailInfo {id, "", "", "", "", ""});
    // Matched out of order and in another letter case. The queue then holds <a> with 4, <b> with
    // none and <c> with 7.
    deletes.MatchQueuedDelete(TMailInfo {"<C>", "", "", "", "", ""}, 7);
    deletes.MatchQueuedDelete(TMailInfo {"<a>", "", "", "", "", ""}, 4);
    deletes.MatchQueuedDelete(TMailInfo {"<none>", "", "", "", "", ""}, 9);
    EXPECT_EQ(deletes.MatchedDeleteCount(), 2);
    const TMailList noRecords; // no log line without the record
    // The position counts matched entries in queue order, skipping <b>: 1 gives 4, 2 gives 7, and
    // 3 is past the end and gives 0.
    EXPECT_EQ(deletes.QueuedMessageNumber(1, noRecords, QDateTime()), 4);
    EXPECT_EQ(deletes.QueuedMessageNumber(2, noRecords, QDateTime()), 7);
    EXPECT_EQ(deletes.QueuedMessageNumber(3, noRecords, QDateTime()), 0);
    // Takes back the numbers but not the entries; the first is again as it was when queued.
    deletes.ResetDeleteNumbers();
    EXPECT_EQ(deletes.MatchedDeleteCount(), 0);
    EXPECT_EQ(deletes.PendingDeletes().first(), Entry("<a>"));
}

} // namespace
} // namespace korvel::test
