#pragma once
// The Messages window's way to the mailboxes' deletion queues: each deletion
// goes to its own mailbox's queue, and then the main window hears of it, so
// that the tray stops announcing a new message the user has deleted.

#include "mail/DeletionQueue.h"

#include <functional>
#include <utility>

namespace korvel {

class TellingDeletions final : public MailboxDeletions {
public:
    TellingDeletions(MailboxDeletions& queues, std::function<void()> queued)
        : queues_(queues)
        , queued_(std::move(queued))
    {
    }

    void QueueDelete(const TMailInfo& message) override
    {
        queues_.QueueDelete(message);
        queued_();
    }
    void DropQueued(TMailList& messages) const override { queues_.DropQueued(messages); }

private:
    MailboxDeletions& queues_;
    std::function<void()> queued_;
};

} // namespace korvel
