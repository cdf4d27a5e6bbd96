#pragma once
// The words Korvel uses to tell the user about the mailbox: the spoken
// new-mail alert, and the spoken and displayed summary of every message.
// Senders and subjects are said and shown as people read them
// (DisplayedHeader.h). With several accounts, accounts names the account of
// each message (in list order) and the spoken texts say it: one message is
// "in account A", more are told account by account ("In account A: ");
// with accounts empty the texts name none.

#include "mail/MailInfo.h"

#include <QString>
#include <QStringList>

namespace korvel {

// What is said when a check found count new messages (count > 0): one
// message is named with the word "one", more are counted and listed.
QString NewMessagesSpokenText(const TMailList& newMessages, int count, const QStringList& accounts = {});

struct AllMessagesTexts {
    QString spoken;
    // The Messages window's text: its title up to the first CR, then one
    // line per message.
    QString display;
};

AllMessagesTexts AllMessagesSummaryTexts(const TMailList& allMessages);
// Each of the two alone: for a large mailbox each is megabytes, made only
// where it is used.
QString AllMessagesSpokenText(const TMailList& allMessages, const QStringList& accounts = {});
QString AllMessagesDisplayText(const TMailList& allMessages);

} // namespace korvel
