// IMAP keys in the seen keys and in detection: a key names folder,
// UIDVALIDITY and UID, never equals a POP3 key, and a folder renumbered by
// its server (a new UIDVALIDITY) does not bring its old mail back as new.

#include "mail/ImapMessageKey.h"
#include "mail/MailStore.h"
#include "mail/DeletionQueue.h"
#include "mail/MailTeller.h"
#include "mail/MessageIdKey.h"
#include "mail/SeenIdsFile.h"
#include "tests/support/QStringPrinting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

TEST(ImapMessageKey, ReadsBackWhatItWroteAndIsNoOtherKindOfKey)
{
    const QList<TImapKeyParts> cases = {
        {QStringLiteral("INBOX"), 1, 2, QStringLiteral("<a@x>")},
        {QStringLiteral("Lists/with blanks 3:4 "), 4294967295u, 0, QStringLiteral(" keyless 00ff")},
        {QString(), 7, 8, QStringLiteral("<b c@x>")},
    };
    for (const TImapKeyParts& parts : cases) {
        const QString key = ImapMessageKey(parts);
        EXPECT_EQ(ParseImapMessageKey(key), parts) << key.toStdString();
        // One line of the seen keys file, read back as written.
        EXPECT_EQ(SeenIdsFromBytes(SeenIdsFileBytes({key})), QStringList {key});
    }
    // A Message-Id made to look like an IMAP key gives a POP3 key that
    // never reads as one.
    TMailInfo forged;
    forged.MessageId = QStringLiteral("xxxxxxxxxxx imap 1 2 5:INBOX <a@x>x");
    EXPECT_FALSE(ParseImapMessageKey(MessageKey(forged)));
    EXPECT_NE(MessageKey(forged), ImapMessageKey(cases[0]));
    for (const char* notKey : {" imap 1 2 9:INBOX <a@x>", " imap 1 2 5:INBOX", " imap x 2 5:INBOX <a@x>",
                               " imap 1 99999999999 5:INBOX <a@x>", " keyless 1 2 5:INBOX <a@x>"})
        EXPECT_FALSE(ParseImapMessageKey(QString::fromLatin1(notKey))) << notKey;
}

class ImapDetection : public ::testing::Test, public CheckJournal {
protected:
    void ShowStatus(const QString&) override { }
    void WriteLog(const QString&) override { }
    QDateTime Now() const override { return QDateTime(QDate(2024, 3, 9), QTime(9, 5, 7)); }

    static TMailInfo Record(const QString& folder, quint32 validity, quint32 uid, const QString& messageId)
    {
        TMailInfo record;
        record.MessageId = messageId;
        record.ServerKey = ImapMessageKey({folder, validity, uid, MessageKey(record)});
        return record;
    }
    // A completed check that found these unseen records; the new ones' ids.
    QStringList Check(const TMailList& records)
    {
        store.CheckMessages = records;
        store.FinishMailCheck(*this, QStringLiteral("mail.example.org"), int(records.size()), deletes);
        QStringList ids;
        for (const TMailInfo& message : std::as_const(store.CheckMessages))
            ids << message.MessageId;
        return ids;
    }

    MailStore store;
    DeletionQueue deletes;
};

TEST_F(ImapDetection, ARenumberedFolderKeepsItsMailSeenAndStillFindsTheNew)
{
    const QString inbox = QStringLiteral("INBOX");
    const QString lists = QStringLiteral("Lists");
    EXPECT_EQ(Check({Record(inbox, 1, 10, "<a@x>"), Record(inbox, 1, 11, "<b@x>"), Record(lists, 5, 3, "<a@x>")}),
              (QStringList {"<a@x>", "<b@x>", "<a@x>"}));

    // The server renumbered INBOX: its old messages are not new, a message
    // that came meanwhile is; Lists, not renumbered, goes by its UIDs.
    // Only the seen keys are used, as after a restart.
    store.AllMessages.clear();
    store.NewMessages.clear();
    EXPECT_EQ(Check({Record(inbox, 2, 1, "<a@x>"), Record(inbox, 2, 2, "<b@x>"), Record(inbox, 2, 3, "<c@x>"),
                     Record(lists, 5, 4, "<b@x>")}),
              (QStringList {"<c@x>", "<b@x>"}));
    // The seen keys now name the new UIDs: the next check finds all seen.
    for (const QString& key : std::as_const(store.SeenIds)) {
        const auto parts = ParseImapMessageKey(key);
        ASSERT_TRUE(parts) << key.toStdString();
        EXPECT_EQ(parts->UidValidity, parts->Folder == inbox ? 2u : 5u) << key.toStdString();
    }
    // Lists' <a@x> is no longer unseen: its key went.
    EXPECT_EQ(store.SeenIds.size(), 4);
    EXPECT_TRUE(Check({Record(inbox, 2, 1, "<a@x>"), Record(inbox, 2, 2, "<b@x>"), Record(inbox, 2, 3, "<c@x>"),
                       Record(lists, 5, 4, "<b@x>")})
                    .isEmpty());

    // Read in another client: it is no longer unseen and leaves the lists
    // and the seen keys.
    EXPECT_TRUE(Check({Record(inbox, 2, 2, "<b@x>")}).isEmpty());
    EXPECT_EQ(store.AllMessages.size(), 1);
    EXPECT_EQ(store.SeenIds, QStringList {Record(inbox, 2, 2, "<b@x>").ServerKey});
}

TEST_F(ImapDetection, TheSameMessageInAnotherFolderOrUnderAPop3KeyIsAnotherMessage)
{
    TMailInfo pop3;
    pop3.MessageId = QStringLiteral("<a@x>");
    store.SeenIds = {MessageKey(pop3), Record(QStringLiteral("Other"), 1, 10, "<a@x>").ServerKey};
    EXPECT_EQ(Check({Record(QStringLiteral("INBOX"), 1, 10, "<a@x>")}), QStringList {"<a@x>"});
}

} // namespace
} // namespace korvel::test
