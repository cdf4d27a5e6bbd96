/*
 * Builds the bytes of a test mail as a list of lines, joined with CR LF only at the end.
 */
#include "tests/support/RawMessage.h"

#include <QRegularExpression>
#include <QStringList>

namespace korvel::test {

QByteArray MakeRawMessage(const QString& from, const QString& to, const QString& subject,
                          const QString& messageId, const QString& body)
{
    QStringList lines;
    lines << "From: " + from << "To: " + to << "Subject: " + subject;
    if (!messageId.isEmpty())
        lines << "Message-Id: " + messageId;
    // Fixed, so the same arguments always give the same bytes.
    lines << "Date: Mon, 3 Jun 2024 10:00:00 +0000";
    lines << QString();
    QString normalizedBody = body;
    // The pair stands first in the pattern, so CR LF counts as one line end, not two.
    normalizedBody.replace(QRegularExpression("\r\n|\r|\n"), "\n");
    // The return adds the final line end, so "a" and "a\n" give the same message.
    if (normalizedBody.endsWith('\n'))
        normalizedBody.chop(1);
    lines << normalizedBody.split('\n');
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

} // namespace korvel::test
