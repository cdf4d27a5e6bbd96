// Telling new mail from mail already seen, check after check.

#include "RecordingHost.h"

#include "mail/SeenIdsFile.h"

namespace korvel::test {
namespace {

// Drives FinishMailCheck with hand-made mailboxes, no session or network involved. The records of
// one check go into CheckMessages, the store sorts them into new and seen, and the tests read
// NewMessageCount, NewMessages, AllMessages and SeenIds. The store lives as long as one test, so
// each check builds on the keys and records left by the one before and the order of checks
// matters. Some tests fill SeenIds or NewMessages by hand to stand for earlier checks. Records
// with no usable Message-Id are told apart by their other header fields.
TMailList Messages(const QStringList& messageIds)
{
    TMailList messages;
    for (const QString& id : messageIds) {
        TMailInfo message;
        message.MessageId = id;
        messages << message;
    }
    return messages;
}

class Detection : public InWorkFolder {
protected:
    // One completed check of a mailbox holding these Message-Ids; gives the
    // number of new messages.
    int Check(const QStringList& mailbox)
    {
        // A finished check leaves CheckMessages empty, so it has to be filled again before each
        // call.
        store.CheckMessages = Messages(mailbox);
        store.FinishMailCheck(host, QStringLiteral("mail.example.org"), mailbox.size(), deletes);
        return store.NewMessageCount;
    }

    RecordingHost host;
    MailStore store;
    DeletionQueue deletes;
};

TEST_F(Detection, FirstCheckFindsAllNewThenAnUnchangedMailboxNone)
{
    EXPECT_EQ(Check({"<a@x>", "<b@x>"}), 2);
    EXPECT_EQ(store.SeenIds, (QStringList {"<a@x>", "<b@x>"}));
    // With the first check's events gone, the log line found below can only come from the second
    // check.
    host.events.clear();
    EXPECT_EQ(Check({"<a@x>", "<b@x>"}), 0);
    EXPECT_TRUE(host.events.contains("log: TotalNewMessages : 0"));
    EXPECT_EQ(store.AllMessages.size(), 2);
    EXPECT_TRUE(store.NewMessages.isEmpty());
    EXPECT_TRUE(store.CheckMessages.isEmpty());
}

TEST_F(Detection, SeenKeysKeepTheirOrderAndNewOnesFollow)
{
    // The kept keys stay in stored order, not mailbox order: <c@x> still precedes <a@x>, <gone@x>
    // drops out, then <b@x> and <d@x> are appended as the mailbox lists them.
    store.SeenIds = {"<c@x>", "<gone@x>", "<a@x>"};
    EXPECT_EQ(Check({"<a@x>", "<b@x>", "<c@x>", "<d@x>"}), 2);
    EXPECT_EQ(store.SeenIds, (QStringList {"<c@x>", "<a@x>", "<b@x>", "<d@x>"}));
}

TEST_F(Detection, KeysDifferingOnlyInLetterCaseAreTheSameMessage)
{
    store.SeenIds = {"<ABC@Example.ORG>"};
    EXPECT_EQ(Check({"<abc@example.org>"}), 0);
    // The stored spelling stays; the mailbox's lower-case form does not replace it.
    EXPECT_EQ(store.SeenIds, QStringList {"<ABC@Example.ORG>"});
}

TEST_F(Detection, RemovedMessageIsForgottenAndIsNewIfItComesBack)
{
    Check({"<a@x>", "<b@x>"});
    EXPECT_EQ(Check({"<b@x>"}), 0);
    EXPECT_EQ(store.SeenIds, QStringList {"<b@x>"});
    EXPECT_EQ(Check({"<a@x>", "<b@x>"}), 1);
}

TEST_F(Detection, UnseenDuplicatesAreNewTogetherAndStoredTwice)
{
    // A key met for the first time does not count as seen within the same check, so the second
    // copy is new as well.
    EXPECT_EQ(Check({"<d@x>", "<d@x>"}), 2);
    EXPECT_EQ(store.SeenIds, (QStringList {"<d@x>", "<d@x>"}));
}

TEST_F(Detection, EveryCopyOfASeenKeyAndEveryRecordWithItCountOnceAsSeen)
{
    store.SeenIds = {"<A@x>", "<gone@x>", "<a@X>", "<b@x>"};
    // Both spellings of <a@x> and <b@X> match stored keys, which leaves the two copies of <c@x> as
    // the 2 new ones. Both stored spellings of the a key stay, though either would match.
    EXPECT_EQ(Check({"<a@x>", "<c@x>", "<b@X>", "<A@x>", "<c@x>"}), 2);
    EXPECT_EQ(store.SeenIds, (QStringList {"<A@x>", "<a@X>", "<b@x>", "<c@x>", "<c@x>"}));
    EXPECT_EQ(store.NewMessages, Messages({"<c@x>", "<c@x>"}));
    EXPECT_EQ(store.AllMessages.size(), 5);
}

class IdsWithoutKey : public Detection, public ::testing::WithParamInterface<IdWithoutKey> {};

TEST_P(IdsWithoutKey, AreToldApartByTheirHeaderAndNeverGiveAnEmptyKey)
{
    // Both records carry the same unusable id, so the subject is all that separates them.
    const auto message = [](const char* subject) {
        TMailInfo message;
        message.MessageId = QString::fromUtf8(GetParam().messageId);
        message.Subject = QString::fromUtf8(subject);
        return message;
    };
    const auto check = [this](const TMailList& mailbox) {
        store.CheckMessages = mailbox;
        store.FinishMailCheck(host, QStringLiteral("mail.example.org"), mailbox.size(), deletes);
        return store.NewMessageCount;
    };
    EXPECT_EQ(check({message("First")}), 1);
    EXPECT_EQ(check({message("First"), message("Second")}), 1) << "a later one is new mail";
    EXPECT_EQ(check({message("First"), message("Second")}), 0);
    ASSERT_EQ(store.SeenIds.size(), 2);
    EXPECT_NE(store.SeenIds[0], store.SeenIds[1]);
    // In Qt a null QString equals an empty one, so this rules out both.
    EXPECT_FALSE(store.SeenIds.contains(QString()));
}

INSTANTIATE_TEST_SUITE_P(Table, IdsWithoutKey, ::testing::ValuesIn(kIdsWithoutKey), IdWithoutKeyName);

TEST_F(Detection, MessagesWithoutMessageIdAreToldApartByTheirHeader)
{
    const auto keyless = [](const char* subject, const char* date) {
        TMailInfo message;
        message.From = QStringLiteral("Ann <ann@example.org>");
        message.To = QStringLiteral("alice@example.org");
        message.Subject = QString::fromUtf8(subject);
        message.Date = QString::fromUtf8(date);
        return message;
    };
    const auto check = [this](const TMailList& mailbox) {
        store.CheckMessages = mailbox;
        store.FinishMailCheck(host, QStringLiteral("mail.example.org"), mailbox.size(), deletes);
        return store.NewMessageCount;
    };
    // The two records differ in Date alone; sender, recipient and subject are equal, so a key made
    // without the date would merge them.
    const TMailInfo first = keyless("Report", "Mon, 3 Jun 2024 10:00:00 +0000");
    const TMailInfo second = keyless("Report", "Tue, 4 Jun 2024 10:00:00 +0000");
    EXPECT_EQ(check({first}), 1);
    EXPECT_EQ(check({first, second}), 1) << "a later message without id is new mail";
    EXPECT_EQ(check({first, second}), 0) << "and is not announced again";
    ASSERT_EQ(store.SeenIds.size(), 2);
    EXPECT_NE(store.SeenIds[0], store.SeenIds[1]);

    // The keys survive OLDMESSAGES.ID, so a restart announces neither again.
    MailStore restarted;
    // Only the keys are carried over. The new store has no last check to compare with, so the keys
    // alone must recognise the first two records, leaving "Other" as the 1 new message.
    restarted.SeenIds = SeenIdsFromBytes(SeenIdsFileBytes(store.SeenIds));
    restarted.CheckMessages = {first, second, keyless("Other", "")};
    restarted.FinishMailCheck(host, QStringLiteral("mail.example.org"), 3, deletes);
    EXPECT_EQ(restarted.NewMessageCount, 1);
}

TEST_F(Detection, EmptyMailboxEmptiesTheSeenKeys)
{
    store.SeenIds = {"<a@x>", "<b@x>"};
    EXPECT_EQ(Check({}), 0);
    EXPECT_TRUE(store.SeenIds.isEmpty());
    EXPECT_TRUE(store.AllMessages.isEmpty());
}

TEST_F(Detection, TheLastChecksNewMessagesAreNotCountedAgainAndACountlessStatCountsNone)
{
    // Unseen, but announced by the last check: only <b@x> is new.
    store.NewMessages = Messages({"<A@x>"});
    // SeenIds is empty here, so <a@x> is held back only by its match, ignoring case, with <A@x> in
    // NewMessages.
    EXPECT_EQ(Check({"<a@x>", "<b@x>"}), 1);

    store.SeenIds.clear();
    store.CheckMessages = Messages({"<c@x>"});
    // The message count passed is 0 although one unseen record was read; the count wins and
    // nothing is announced.
    store.FinishMailCheck(host, QStringLiteral("mail.example.org"), 0, deletes);
    EXPECT_EQ(store.NewMessageCount, 0);
}

// A mailbox read again is held once: each record equal to one of the last
// check keeps that record's texts, past messages deleted in between; a
// record that changed keeps its own, and the lists are what was read.
TEST_F(Detection, RecordsReadAgainShareTheLastChecksTexts)
{
    // Texts made anew for each check, as a session reads them.
    const auto ids = [](int from, int to) {
        QStringList made;
        for (int n = from; n < to; ++n)
            made << QStringLiteral("<%1@x>").arg(n);
        return made;
    };
    Check(ids(0, 200));
    // This copy keeps the old text buffers alive, so the sharing test below still has something to
    // compare with after the store replaces its list.
    const TMailList before = store.AllMessages;

    TMailList again = Messages(ids(10, 15) + ids(100, 200)); // 10, then 85, gone between checks
    // The Message-Id at index 1 is still equal to the old one. Only the subject differs, which
    // shows that the whole record must match before texts are shared.
    again[1].Subject = QStringLiteral("changed");
    again << Messages({"<new@x>"});
    store.CheckMessages = again;
    store.FinishMailCheck(host, QStringLiteral("mail.example.org"), int(again.size()), deletes);

    ASSERT_EQ(store.AllMessages, again);
    // Compares buffers, not characters: equal strings made separately give false. All old records
    // are searched because the gaps shift the positions.
    const auto sharesTexts = [&before](const TMailInfo& record) {
        return std::any_of(before.cbegin(), before.cend(), [&record](const TMailInfo& old) {
            return record.MessageId.isSharedWith(old.MessageId);
        });
    };
    // Of the 106 records (5 + 100 + 1), index 1 was changed and index 105 is new; the other 104
    // must share.
    for (qsizetype i = 0; i < store.AllMessages.size(); ++i)
        EXPECT_EQ(sharesTexts(store.AllMessages.at(i)), i != 1 && i != store.AllMessages.size() - 1) << i;
}

} // namespace
} // namespace korvel::test
