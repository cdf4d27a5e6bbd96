/*
 * Holds the messages queued for deletion and ties them to the message numbers of a check. Entries
 * start at -1, matching gives them a number, the number getters hand out the positive ones, and
 * settling drops those entries and keeps the rest. Numbers from an earlier check would still count
 * as matches, so ResetDeleteNumbers belongs before a new round of matching. An entry is recognised
 * by its server key if it has one, else by Message-Id, and where that gives no key, by sender and
 * subject as well.
 */
#include "mail/DeletionQueue.h"

#include "base/Util.h"
#include "mail/DisplayedHeader.h"
#include "mail/MessageIdKey.h"

#include <QSet>

#include <algorithm>

namespace korvel {

namespace {

bool IsKeyless(const TDeleteMailInfo& entry) { return entry.ServerKey.isEmpty() && GivesNoKey(entry.MessageId); }

bool IsMessageOf(const TDeleteMailInfo& entry, const TMailInfo& message)
{
    // An entry's server key decides alone: when it differs, an equal Message-Id does not make a
    // match.
    if (!entry.ServerKey.isEmpty())
        return EqualIgnoringAsciiCase(entry.ServerKey, message.ServerKey);
    if (!EqualIgnoringAsciiCase(entry.MessageId, message.MessageId))
        return false;
    // An id that gives no key may be shared by unrelated messages, so From and Subject must agree
    // too.
    return !IsKeyless(entry) || (entry.From == message.From && entry.Subject == message.Subject);
}

// Folded keys of the entries whose Message-Id gives a key (never an empty one).
QSet<QString> QueuedIdKeys(const QList<TDeleteMailInfo>& entries)
{
    QSet<QString> keys;
    for (const TDeleteMailInfo& entry : entries) {
        // Server keys and Message-Id keys share one set, which the callers search with
        // FoldedMessageKey. Keyless entries are left out and need handling of their own.
        if (!entry.ServerKey.isEmpty())
            keys.insert(FoldedKey(entry.ServerKey));
        else if (!IsKeyless(entry))
            keys.insert(FoldedMessageIdKey(entry.MessageId));
    }
    return keys;
}

} // namespace

bool IsSameMessage(const TMailInfo& chosen, const TMailInfo& record)
{
    // IsMessageOf does not look at the mailbox, so it is compared here. The -1 only fills the
    // number field, which the comparison does not read.
    return chosen.Mailbox == record.Mailbox && IsMessageOf({-1, chosen.MessageId, chosen.Subject, chosen.From, chosen.ServerKey}, record);
}

void DeletionQueue::QueueDelete(const TMailInfo& message)
{
    pendingDeletes_.append({-1, message.MessageId, message.Subject, message.From, message.ServerKey});
}

void DeletionQueue::QueueDelete(const QString& messageId, const QString& subject, const QString& from)
{
    pendingDeletes_.append({-1, messageId, subject, from});
}

void DeletionQueue::MoveEntriesOf(const TMailList& messages, DeletionQueue& to)
{
    // The predicate copies an entry as it marks it for removal, so to must be a different queue:
    // appending to the list being walked would disturb it. The copy starts unmatched, as its
    // number belonged to this queue's check.
    pendingDeletes_.removeIf([&](const TDeleteMailInfo& entry) {
        const bool theirs = std::any_of(messages.begin(), messages.end(),
                                        [&entry](const TMailInfo& message) { return IsMessageOf(entry, message); });
        if (theirs)
            to.pendingDeletes_.append({-1, entry.MessageId, entry.Subject, entry.From, entry.ServerKey});
        return theirs;
    });
}

void DeletionQueue::ResetDeleteNumbers()
{
    for (TDeleteMailInfo& entry : pendingDeletes_)
        entry.MessageNumber = -1;
}

void DeletionQueue::MatchQueuedDelete(const TMailInfo& message, int currentMessage)
{
    for (TDeleteMailInfo& entry : pendingDeletes_) {
        if (!IsMessageOf(entry, message))
            continue;
        // Two messages with the same id are one message stored twice: the
        // later number is deleted. Two keyless look-alikes are not.
        const bool foundBefore = entry.MessageNumber > 0 || entry.MessageNumber == kMatchedMoreThanOnce;
        // Seen as messages 4 and then 9, an entry with a key ends at 9, while a keyless one ends
        // at kMatchedMoreThanOnce and keeps that mark at a third match.
        entry.MessageNumber = IsKeyless(entry) && foundBefore ? kMatchedMoreThanOnce : currentMessage;
        // The first entry that fits takes the message, so a message queued twice does not have its
        // number handed out twice.
        return;
    }
}

int DeletionQueue::MatchedDeleteCount() const
{
    int count = 0;
    for (const TDeleteMailInfo& entry : pendingDeletes_) {
        if (entry.MessageNumber > 0)
            ++count;
    }
    return count;
}

int DeletionQueue::QueuedMessageNumber(int n, const TMailList& checkMessages, const QDateTime& now) const
{
    // n counts from 1 over the matched entries in queue order: with numbers 5, -1, 8, n = 2 gives
    // 8 and n = 3 gives 0. Each successful call also writes a log line, so ask once per deletion,
    // and leave the matches alone between calls or n shifts.
    int matched = 0;
    for (const TDeleteMailInfo& entry : pendingDeletes_) {
        if (entry.MessageNumber <= 0)
            continue;
        if (++matched != n)
            continue;
        LogDeletion(entry.MessageNumber, checkMessages, now);
        return entry.MessageNumber;
    }
    return 0;
}

QList<int> DeletionQueue::MatchedMessageNumbers() const
{
    // The numbers come in queue order, not ascending, and nothing is logged.
    QList<int> numbers;
    for (const TDeleteMailInfo& entry : pendingDeletes_) {
        if (entry.MessageNumber > 0)
            numbers.append(entry.MessageNumber);
    }
    return numbers;
}

void DeletionQueue::ForgetMatches(const QList<int>& messageNumbers)
{
    for (TDeleteMailInfo& entry : pendingDeletes_) {
        // Back at -1, the entry counts as not carried out, so SettleDeleteQueue keeps it for
        // another try. This has to happen before settling.
        if (entry.MessageNumber > 0 && messageNumbers.contains(entry.MessageNumber))
            entry.MessageNumber = -1;
    }
}

void DeletionQueue::LogDeletion(int messageNumber, const TMailList& checkMessages, const QDateTime& now)
{
    // Records are in message-number order, one per message.
    const qsizetype position = messageNumber - 1;
    // A number without a record only loses its log line; the caller still returns it.
    if (position < 0 || position >= checkMessages.size())
        return;
    const TMailInfo& message = checkMessages.at(position);
    WriteDeletedLog(QStringLiteral("From : ") + DisplayedAddresses(message.From) + QStringLiteral(", Subject : ")
                    + DisplayedSubject(message.Subject) + QStringLiteral(", ") + ShortDateText(now));
}

void DeletionQueue::DropDeletedFromCheck(TMailList& checkMessages) const
{
    if (pendingDeletes_.isEmpty())
        return;
    const QSet<QString> queuedKeys = QueuedIdKeys(pendingDeletes_);
    // Keyless look-alikes cannot be told apart by content, so only the matched position is
    // dropped: message 3 is position 2. This needs the check's list still whole and in order, and
    // the queue not yet settled, since settling discards the matched entries.
    QSet<qsizetype> deletedKeyless; // positions: message number - 1
    for (const TDeleteMailInfo& entry : pendingDeletes_) {
        if (IsKeyless(entry) && entry.MessageNumber > 0)
            deletedKeyless.insert(entry.MessageNumber - 1);
    }
    TMailList kept;
    for (qsizetype i = 0; i < checkMessages.size(); ++i) {
        const TMailInfo& message = checkMessages.at(i);
        // An entry with a key removes its messages whether or not it was matched, and all copies
        // of them.
        if (!deletedKeyless.contains(i) && !queuedKeys.contains(FoldedMessageKey(message)))
            kept.append(message);
    }
    checkMessages = std::move(kept);
}

void DeletionQueue::DropQueuedFromAll(TMailList& allMessages, std::optional<int> mailbox) const
{
    if (pendingDeletes_.isEmpty())
        return;
    const QSet<QString> queuedKeys = QueuedIdKeys(pendingDeletes_);
    allMessages.removeIf([this, &queuedKeys, mailbox](const TMailInfo& message) {
        // Without a mailbox given, messages of every mailbox are considered.
        if (mailbox && message.Mailbox != *mailbox)
            return false;
        if (queuedKeys.contains(FoldedMessageKey(message)))
            return true;
        // Only a message whose id gives no key can equal a keyless entry, so the others are spared
        // the walk over the queue. There are no positions to go by here, so all look-alikes of
        // such an entry go.
        if (!GivesNoKey(message.MessageId))
            return false;
        for (const TDeleteMailInfo& entry : pendingDeletes_) {
            if (IsKeyless(entry) && IsMessageOf(entry, message))
                return true;
        }
        return false;
    });
}

void DeletionQueue::SettleDeleteQueue(const QDateTime& now)
{
    QList<TDeleteMailInfo> notCarriedOut;
    for (const TDeleteMailInfo& entry : pendingDeletes_) {
        // A positive number is taken as deleted, and the entry is dropped without a log line here.
        if (entry.MessageNumber > 0)
            continue;
        WriteDeletedLog(QStringLiteral("Message Not Delete"));
        WriteDeletedLog(QStringLiteral("From :") + DisplayedAddresses(entry.From) + QStringLiteral(",")
                        + QStringLiteral(" Subject :") + DisplayedSubject(entry.Subject) + ShortDateText(now));
        // Kept with its number field as it is. A kMatchedMoreThanOnce left from this check would
        // make the next single match look like a repeat, unless ResetDeleteNumbers runs first.
        notCarriedOut.append(entry);
    }
    pendingDeletes_ = std::move(notCarriedOut);
}

} // namespace korvel
