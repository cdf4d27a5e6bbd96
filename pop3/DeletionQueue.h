#pragma once
// The messages the user asked to remove from the server. Removal waits for
// the next check: while it reads the headers each entry is matched to the
// message number with the same Message-Id, the session sends one DELE per
// matched entry, and once the check has completed the entries carried out
// leave the queue while the others are logged and stay.

#include "pop3/MailInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

namespace korvel {

struct TDeleteMailInfo {
    std::int32_t MessageNumber = -1; // server number matched in this session; -1 while not matched
    QString MessageId; // as received
    QString Subject;
    QString From;

    friend bool operator==(const TDeleteMailInfo&, const TDeleteMailInfo&) = default;
};

class DeletionQueue {
public:
    // Queues a message for deletion by the next check (not yet matched).
    void QueueDelete(const TMailInfo& message);
    const QList<TDeleteMailInfo>& PendingDeletes() const { return pendingDeletes_; }
    // Empties the queue (the program is closing).
    void Clear() { pendingDeletes_.clear(); }

    // A session begins: no entry is matched yet.
    void ResetDeleteNumbers();
    // The header of message number currentMessage carries id: the first entry
    // whose MessageId equals it (ASCII case-insensitively) takes that number.
    void MatchQueuedDelete(const QString& id, int currentMessage);
    // Entries matched in this session.
    int MatchedDeleteCount() const;
    // The number of the n-th matched entry (1-based, queue order), 0 when
    // there is none. Writes its DELE line to deletedmessages.TXT first, from
    // the message's record in checkMessages (message-number order).
    int QueuedMessageNumber(int n, const TMailList& checkMessages, const QDateTime& now) const;

    // Removes every record whose key is the key of any entry, matched or not.
    void DropDeletedFromCheck(TMailList& checkMessages) const;
    void DropQueuedFromAll(TMailList& allMessages) const { DropDeletedFromCheck(allMessages); }

    // After a completed check: matched entries were deleted and leave the
    // queue; each entry not matched is logged as "Message Not Delete" and
    // stays queued.
    void SettleDeleteQueue(const QDateTime& now);

private:
    QList<TDeleteMailInfo> pendingDeletes_;
};

} // namespace korvel
