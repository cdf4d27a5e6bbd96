/*
 * Keeps the messages the user wants deleted and pairs them with the numbers the server gives them.
 * ResetDeleteNumbers clears old numbers, MatchQueuedDelete sets new ones by message id,
 * QueuedMessageNumber hands them out one by one, and SettleDeleteQueue closes the round. A number
 * above 0 means matched; -1 means not found yet.
 */
#include "pop3/DeletionQueue.h"

#include "base/Util.h"
#include "pop3/MessageIdKey.h"

#include <QSet>

namespace korvel {

void DeletionQueue::QueueDelete(const TMailInfo& message)
{
    pendingDeletes_.append({-1, message.MessageId, message.Subject, message.From});
}

void DeletionQueue::ResetDeleteNumbers()
{
    for (TDeleteMailInfo& entry : pendingDeletes_)
        entry.MessageNumber = -1;
}

void DeletionQueue::MatchQueuedDelete(const QString& id, int currentMessage)
{
    for (TDeleteMailInfo& entry : pendingDeletes_) {
        if (EqualIgnoringAsciiCase(entry.MessageId, id)) {
            // Overwrites any number from before, which holds only until ResetDeleteNumbers.
            entry.MessageNumber = currentMessage;
            return;
        }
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
    // n counts matched entries from 1: with numbers -1, 4 and 7, n = 2 returns 7 and n = 3 returns
    // 0, meaning no more. Each hit is also logged, so asking twice logs twice.
    int matched = 0;
    for (const TDeleteMailInfo& entry : pendingDeletes_) {
        if (entry.MessageNumber <= 0)
            continue;
        if (++matched != n)
            continue;
        // Records are in message-number order, one per message.
        const qsizetype position = entry.MessageNumber - 1;
        // A number beyond the list skips only the log line; it is still returned.
        if (position < checkMessages.size()) {
            const TMailInfo& message = checkMessages.at(position);
            WriteDeletedLog(QStringLiteral("From : ") + message.From + QStringLiteral(", Subject : ") + message.Subject
                            + QStringLiteral(", ") + ShortDateText(now));
        }
        return entry.MessageNumber;
    }
    return 0;
}

void DeletionQueue::DropDeletedFromCheck(TMailList& checkMessages) const
{
    if (pendingDeletes_.isEmpty())
        return;
    QSet<QString> queuedKeys;
    // Both sides go through the same folding, or equal ids could miss each other.
    for (const TDeleteMailInfo& entry : pendingDeletes_)
        queuedKeys.insert(FoldedMessageIdKey(entry.MessageId));
    checkMessages.removeIf(
        [&queuedKeys](const TMailInfo& message) { return queuedKeys.contains(FoldedMessageIdKey(message.MessageId)); });
}

void DeletionQueue::SettleDeleteQueue(const QDateTime& now)
{
    QList<TDeleteMailInfo> notCarriedOut;
    for (const TDeleteMailInfo& entry : pendingDeletes_) {
        // Matched entries count as carried out and leave the queue; the others are logged and stay
        // for a later check.
        if (entry.MessageNumber > 0)
            continue;
        WriteDeletedLog(QStringLiteral("Message Not Delete"));
        WriteDeletedLog(QStringLiteral("From :") + entry.From + QStringLiteral(",") + QStringLiteral(" Subject :")
                        + entry.Subject + ShortDateText(now));
        notCarriedOut.append(entry);
    }
    pendingDeletes_ = std::move(notCarriedOut);
}

} // namespace korvel
