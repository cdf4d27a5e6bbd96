#include "mail/MailStore.h"

#include "base/Util.h"
#include "mail/DeletionQueue.h"
#include "mail/ImapMessageKey.h"
#include "mail/KeyIndex.h"
#include "mail/MailTeller.h"
#include "mail/MessageIdKey.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace korvel {

namespace {

QStringList MessageKeys(const TMailList& messages)
{
    QStringList keys;
    keys.reserve(messages.size());
    for (const TMailInfo& message : messages)
        keys.append(MessageKey(message));
    return keys;
}

// Which records of a check have a key among the seen keys, and which seen
// keys are a record's key: the one lookup of each seen key answers both.
struct SeenMatch {
    QStringList recordKeys; // the MessageKey of each record, in order
    QList<bool> recordSeen; // record i's key is among the seen keys
    QList<bool> seenInMailbox; // seen key i is the key of a record
};

// A folder whose UIDVALIDITY changed has new UIDs for its old messages: a
// record of it whose key was not seen is still seen when a seen key of the
// same folder under another UIDVALIDITY carries the same message key. That
// seen key then becomes the record's key, so the next check finds it as is.
void MatchRenumberedFolders(const TMailList& records, QStringList& seenIds, SeenMatch& match)
{
    QHash<QString, quint32> validityOf; // folder -> its UIDVALIDITY in this check
    QList<std::optional<TImapKeyParts>> recordParts(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (match.recordSeen.at(i) || records.at(i).ServerKey.isEmpty())
            continue;
        recordParts[i] = ParseImapMessageKey(records.at(i).ServerKey);
        if (recordParts[i])
            validityOf.insert(recordParts[i]->Folder, recordParts[i]->UidValidity);
    }
    if (validityOf.isEmpty())
        return;
    // "folder LF message key" of each seen key of those folders made under
    // another UIDVALIDITY; a folder name holds no LF (keys are storable).
    QStringList oldKeys;
    QList<qsizetype> oldKeyAt;
    for (qsizetype i = 0; i < seenIds.size(); ++i) {
        if (match.seenInMailbox.at(i))
            continue;
        const auto parts = ParseImapMessageKey(seenIds.at(i));
        if (!parts)
            continue;
        const auto validity = validityOf.constFind(parts->Folder);
        if (validity == validityOf.cend() || *validity == parts->UidValidity)
            continue;
        oldKeys.append(parts->Folder + u'\n' + parts->MessageKey);
        oldKeyAt.append(i);
    }
    if (oldKeys.isEmpty())
        return;
    const KeyIndex old(oldKeys);
    QList<bool> taken(oldKeys.size(), false);
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!recordParts.at(i))
            continue;
        const qsizetype found = old.IndexOf(QString(recordParts[i]->Folder + u'\n' + recordParts[i]->MessageKey));
        if (found < 0 || taken.at(found))
            continue;
        taken[found] = true;
        seenIds[oldKeyAt.at(found)] = match.recordKeys.at(i);
        match.seenInMailbox[oldKeyAt.at(found)] = true;
        match.recordSeen[i] = true;
    }
}

SeenMatch MatchSeenKeys(const TMailList& records, QStringList& seenIds)
{
    SeenMatch match {MessageKeys(records), QList<bool>(records.size(), false), QList<bool>(seenIds.size(), false)};
    const KeyIndex mailbox(match.recordKeys);
    for (qsizetype i = 0; i < seenIds.size(); ++i) {
        const qsizetype record = mailbox.IndexOf(seenIds.at(i));
        if (record >= 0) {
            match.seenInMailbox[i] = true;
            match.recordSeen[record] = true;
        }
    }
    // The lookup names the first record with a key; the others with the
    // same key follow it.
    for (qsizetype i = 0; i < records.size(); ++i)
        match.recordSeen[i] = match.recordSeen.at(mailbox.FirstEqual(i));
    MatchRenumberedFolders(records, seenIds, match);
    return match;
}

// Keeps the elements whose flag is not `removed`, in order. The kept ones
// go to a new list, so a list that shares its records with another (the
// check's records with AllMessages) is not copied whole first.
template <typename T>
void RemoveFlagged(QList<T>& list, const QList<bool>& flags, bool removed)
{
    QList<T> kept;
    kept.reserve(flags.count(!removed));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (flags.at(i) != removed)
            kept.append(list.at(i));
    }
    list = std::move(kept);
}

void PruneSeen(QStringList& seenIds, const SeenMatch& match) { RemoveFlagged(seenIds, match.seenInMailbox, false); }

// Drops the seen records and their keys, so recordKeys stays the keys of
// the records left.
void DropSeen(TMailList& records, SeenMatch& match)
{
    RemoveFlagged(records, match.recordSeen, true);
    RemoveFlagged(match.recordKeys, match.recordSeen, true);
    match.recordSeen.removeAll(true);
}

int CountNew(int count, const QStringList& recordKeys, const TMailList& previouslyNew)
{
    if (count <= 0)
        return 0;
    const KeyIndex previous(MessageKeys(previouslyNew));
    return int(std::count_if(recordKeys.begin(), recordKeys.end(),
                             [&previous](const QString& key) { return !previous.Contains(key); }));
}

// Each record of a check that equals a record of the previous check takes
// that record's texts, so a mailbox read again is held once, however many
// lists of earlier checks are still kept (the Messages window keeps the one
// it shows). A mailbox mostly keeps its order between checks: a record is
// compared with the one after the last shared first, and looked up by its
// Message-Id only when that differs.
void ShareUnchangedRecords(TMailList& records, const TMailList& previous)
{
    std::optional<KeyIndex> byId; // made at the first record out of step
    qsizetype next = 0;
    for (TMailInfo& record : records) {
        qsizetype same = next;
        if (same >= previous.size() || previous.at(same) != record) {
            if (!byId) {
                QStringList ids;
                ids.reserve(previous.size());
                for (const TMailInfo& message : previous)
                    ids.append(message.MessageId);
                byId.emplace(ids);
            }
            same = byId->IndexOf(record.MessageId);
        }
        if (same < 0 || previous.at(same) != record)
            continue;
        record = previous.at(same);
        next = same + 1;
    }
}

// The date, and the time by the clock of every other time in the status pane.
QString DisconnectingDateText(const QDateTime& now)
{
    const QDate date = now.date();
    return QStringLiteral("Disconnecting Date : %1/%2/%3 Time : ")
               .arg(date.month())
               .arg(date.day())
               .arg(date.year())
        + StatusClockText(now.time());
}

} // namespace

void MailStore::FinishMailCheck(CheckJournal& host, const QString& mailServer, int messageCount,
                                DeletionQueue& deletes)
{
    host.ShowStatus(QStringLiteral("Disconnecting from ") + mailServer);
    host.ShowStatus(DisconnectingDateText(host.Now()));
    host.WriteLog(QStringLiteral("Finishing with Mail Stuff"));

    ShareUnchangedRecords(CheckMessages, AllMessages);
    CheckMessages.squeeze(); // the session's list grew ahead of its records; AllMessages keeps it
    ClearAllMessages();
    CopyToAllMessages();
    // Prune the seen keys to the mailbox, drop the records already seen,
    // add the new records' keys and count the new messages (those not
    // already new at the last check), with each record's key made, hashed
    // and looked up once.
    SeenMatch match = MatchSeenKeys(CheckMessages, SeenIds);
    PruneSeen(SeenIds, match);
    DropSeen(CheckMessages, match);
    SeenIds += match.recordKeys;
    NewMessageCount = CountNew(messageCount, match.recordKeys, NewMessages);
    host.WriteLog(QStringLiteral("TotalMessages : %1").arg(AllMessages.size()));
    host.WriteLog(QStringLiteral("TotalNewMessages : %1").arg(NewMessageCount));
    ClearNewMessages();
    CopyToNewMessages();

    deletes.SettleDeleteQueue(host.Now());
}

} // namespace korvel
