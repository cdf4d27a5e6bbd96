#pragma once
// The messages the user asked to remove from the server. Removal waits for
// the next check: while it reads the headers each entry is matched to the
// message number with the same Message-Id (or, for an entry that has one,
// the same server key), the session sends one DELE per
// matched entry, and once the check has completed the entries carried out
// leave the queue while the others are logged and stay.
//
// Messages whose Message-Id gives no key (none, a short one, blanks) cannot
// be told apart by it, so an entry queued for one of them (a keyless entry)
// is matched by its Message-Id, From and Subject together; when that still
// fits more than one message of the mailbox, none of them is deleted and
// the entry is logged as not carried out. Korvel never deletes a message
// the user did not choose.

#include "mail/MailInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvel {

struct TDeleteMailInfo {
    // Server number matched in this session; -1 while not matched;
    // DeletionQueue::kMatchedMoreThanOnce for a keyless entry that fits
    // several messages.
    std::int32_t MessageNumber = -1;
    // As received: the queue matches messages by them; the log lines show
    // From and Subject as people read them.
    QString MessageId;
    QString Subject;
    QString From;
    // The message's TMailInfo::ServerKey: when there is one, the entry is
    // that message and no other, whatever its Message-Id.
    QString ServerKey = {};

    friend bool operator==(const TDeleteMailInfo&, const TDeleteMailInfo&) = default;
};

// The record is the message chosen: of the same mailbox, with the same
// Message-Id (A-Z matching a-z) and, when that id gives no key, the same
// From and Subject, as a deletion matches it on the server.
bool IsSameMessage(const TMailInfo& chosen, const TMailInfo& record);

// The deletions of the mailboxes a window shows: a message chosen for
// deletion is queued in the mailbox that holds it (TMailInfo::Mailbox), and
// a summary leaves out every message waiting in its own mailbox's queue,
// never a copy of it that another mailbox holds.
class MailboxDeletions {
public:
    virtual ~MailboxDeletions() = default;
    virtual void QueueDelete(const TMailInfo& message) = 0;
    // Removes from messages every record queued for deletion in its mailbox.
    virtual void DropQueued(TMailList& messages) const = 0;
};

// One mailbox's queue.
class DeletionQueue final : public MailboxDeletions {
public:
    // A keyless entry that fits more than one message of the mailbox: it
    // counts as not found, so no DELE goes out for it.
    static constexpr std::int32_t kMatchedMoreThanOnce = 0;

    // Queues a message for deletion by the next check (not yet matched).
    void QueueDelete(const TMailInfo& message) override;
    void QueueDelete(const QString& messageId, const QString& subject, const QString& from);
    const QList<TDeleteMailInfo>& PendingDeletes() const { return pendingDeletes_; }
    // Empties the queue (the program is closing).
    void Clear() { pendingDeletes_.clear(); }
    // Moves every entry that is one of messages (as a check matches it) to
    // the end of `to`, in queue order: a message queued where it does not
    // live goes to its own mailbox's queue.
    void MoveEntriesOf(const TMailList& messages, DeletionQueue& to);

    // A session begins: no entry is matched yet.
    void ResetDeleteNumbers();
    // The header of message number currentMessage was read: the first entry
    // that is this message takes that number. An entry is the message when
    // its MessageId equals the message's (ASCII case-insensitively) and, for
    // a keyless entry, its From and Subject equal the message's too. A
    // keyless entry that fits a second message becomes kMatchedMoreThanOnce.
    void MatchQueuedDelete(const TMailInfo& message, int currentMessage);
    // Entries matched in this session.
    int MatchedDeleteCount() const;
    // The numbers the matched entries took, in queue order.
    QList<int> MatchedMessageNumbers() const;
    // The entries matched to these numbers cannot be carried out in this
    // session: they count as not found (logged and kept by SettleDeleteQueue).
    void ForgetMatches(const QList<int>& messageNumbers);
    // Writes the DELE line of message number (1-based position in
    // checkMessages) to deletedmessages.TXT.
    static void LogDeletion(int messageNumber, const TMailList& checkMessages, const QDateTime& now);
    // The number of the n-th matched entry (1-based, queue order), 0 when
    // there is none. Writes its DELE line to deletedmessages.TXT first, from
    // the message's record in checkMessages (message-number order).
    int QueuedMessageNumber(int n, const TMailList& checkMessages, const QDateTime& now) const;

    // After QUIT: removes from the check's records (message-number order)
    // every record whose key is the key of an entry that is not keyless,
    // matched or not, and the record each keyless entry deleted.
    void DropDeletedFromCheck(TMailList& checkMessages) const;
    // Before a summary: removes every message that waits in the queue, by
    // the key of its Message-Id, or for a keyless entry every keyless
    // message with its Message-Id, From and Subject. Given a mailbox, only
    // the records of that mailbox (TMailInfo::Mailbox) are candidates.
    void DropQueuedFromAll(TMailList& allMessages, std::optional<int> mailbox = std::nullopt) const;
    void DropQueued(TMailList& messages) const override { DropQueuedFromAll(messages); }

    // After a completed check: matched entries were deleted and leave the
    // queue; each entry not matched is logged as "Message Not Delete" and
    // stays queued.
    void SettleDeleteQueue(const QDateTime& now);

private:
    QList<TDeleteMailInfo> pendingDeletes_;
};

} // namespace korvel
