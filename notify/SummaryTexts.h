#pragma once
// The words Korvel uses to tell the user about the mailbox: the spoken
// new-mail alert, and the spoken and displayed summary of every message.
// Senders and subjects are said and shown as people read them
// (DisplayedHeader.h).

#include "mail/MailInfo.h"

#include <QString>

namespace korvel {

// What is said when a check found count new messages (count > 0): one
// message is named with the word "one", more are counted and listed.
QString NewMessagesSpokenText(const TMailList& newMessages, int count);

struct AllMessagesTexts {
    QString spoken;
    // The Messages window's text: its title up to the first CR, then one
    // line per message.
    QString display;
};

AllMessagesTexts AllMessagesSummaryTexts(const TMailList& allMessages);
// Each of the two alone: for a large mailbox each is megabytes, made only
// where it is used.
QString AllMessagesSpokenText(const TMailList& allMessages);
QString AllMessagesDisplayText(const TMailList& allMessages);

} // namespace korvel
