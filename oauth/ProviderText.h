#pragma once
// What a provider says reaches the user as plain text in one sentence: its
// error code and description decoded, cut to a bound and without control
// characters. In the module libkorvel_oauth.so (Qt only).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace korvel {

// A value of an application/x-www-form-urlencoded form or query: '+' is a
// space and %xx a byte of UTF-8.
QString FormDecoded(QByteArrayView encoded);
// name=value pairs joined by '&', every value percent-encoded ('+' too).
QByteArray FormEncoded(const QList<QPair<QString, QString>>& fields);

// text on one line, control characters as spaces, cut to maxChars.
QString PlainLine(const QString& text, qsizetype maxChars);

// "<start>: <description> (<error>)." or "<start> (<error>).", each piece
// made a plain line; the error's code stands alone when there is no
// description, the description when there is no code.
QString RefusalSentence(const QString& start, const QString& error, const QString& description);

} // namespace korvel
