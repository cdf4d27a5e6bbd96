#include "mail/NewMailLeft.h"

#include "mail/DeletionQueue.h"
#include "mail/MailView.h"

#include <algorithm>

namespace korvel {

NewMailLeft NewMailStillWaiting(const MailView& view, const MailboxDeletions& deletes)
{
    TMailList waiting = view.NewMessages;
    deletes.DropQueued(waiting);
    // Dropping keeps the order: what is not in waiting, position by position,
    // was dropped.
    NewMailLeft left;
    qsizetype next = 0;
    for (const TMailInfo& message : view.NewMessages) {
        if (next < waiting.size() && waiting.at(next) == message)
            ++next;
        else
            left.deleted.append(message);
    }
    left.count = std::max(view.NewMessageCount - int(left.deleted.size()), 0);
    return left;
}

} // namespace korvel
