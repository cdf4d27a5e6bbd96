#pragma once
// The new mail of the last round that still waits: the round's new messages
// less those the user has queued for deletion since (in the Messages window).
// The tray's picture and tip tell of this, so that a deleted message is no
// longer announced as waiting.

#include "mail/MailInfo.h"

namespace korvel {

class MailView;
class MailboxDeletions;

struct NewMailLeft {
    int count = 0;
    // The round's new messages queued for deletion in their own mailbox, in
    // the order of the view's new messages.
    TMailList deleted;
};

NewMailLeft NewMailStillWaiting(const MailView& view, const MailboxDeletions& deletes);

} // namespace korvel
