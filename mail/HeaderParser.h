#pragma once
// Reading a message's header lines into a TMailInfo. Values are kept as
// received: no decoding of encoded words, quoting or character sets; only
// SenderName is made for people to read (DisplayedHeader.h).

#include "mail/MailInfo.h"

#include <QStringList>

namespace korvel {

// Fills MessageId, Subject, From, To, Cc and Date from the header lines, then
// SenderName := DisplayedSender(From). Only the names "From:", "Subject:", "To:", "Cc:",
// "Message-Id:" and "Date:" are taken, matched without regard to case; a later header of
// the same name wins. A line starting with a blank or tab continues the
// previous header: that one character goes and the rest is appended
// directly. The one blank or tab right after the colon is not part of the
// value; a value written right after the colon is kept whole. Lines before
// the first named header are skipped.
void ParseHeaderFields(const QStringList& lines, TMailInfo& record);

} // namespace korvel
