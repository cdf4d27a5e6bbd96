#pragma once
// The words of the desktop notification that announces new mail: a summary
// (the one sender, or the count) and a body of one "Sender: Subject" line
// per new message. The texts come from a server, so each line is made one
// plain line of bounded length, and escaped when the notification server
// reads the body as markup. QtCore only.

#include "mail/MailInfo.h"

#include <QString>
#include <QStringList>

namespace korvel {

// The body lists this many messages; the rest are counted in a last line
// "and n more", so a check that finds hundreds stays a readable bubble.
inline constexpr int kMaxNoticeMessageLines = 5;
// A sender or a "Sender: Subject" line is cut after this many characters: a
// bubble shows far less, and a header of thousands of characters must not
// become a notification of thousands.
inline constexpr qsizetype kMaxNoticeLineChars = 300;

struct NewMailNotice {
    QString summary;
    QString body;
};

// The notice for a check that found count new messages, listed in
// newMessages (count > 0). bodyMarkup: the server reads the body as markup,
// so <, > and & are escaped; otherwise the body is sent as it reads. With
// several accounts, accounts names the account of each message (in list
// order) and each line starts with it: "[Work] Ann Lee: Lunch".
NewMailNotice NewMailNoticeText(const TMailList& newMessages, int count, bool bodyMarkup,
                                const QStringList& accounts = {});

} // namespace korvel
