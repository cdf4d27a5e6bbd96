#pragma once
// Raw RFC 5322 messages for the mailboxes of the tests.

#include <QByteArray>
#include <QString>

namespace korvel::test {

// A message with the header fields From, To, Subject, Message-Id (spelt so,
// as Korvel's header reader looks for it) and a fixed Date, an empty line
// and the body. Every line ends in CR LF, whatever line ends the body used.
// An empty messageId leaves the Message-Id field out.
QByteArray MakeRawMessage(const QString& from, const QString& to, const QString& subject,
                          const QString& messageId, const QString& body);

} // namespace korvel::test
