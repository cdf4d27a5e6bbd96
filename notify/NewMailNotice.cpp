#include "notify/NewMailNotice.h"

#include "mail/DisplayedHeader.h"

#include <algorithm>

namespace korvel {

namespace {

// The sender and the subject of a message decoded as people read them, as
// the summaries and the Messages window show them. Every text the
// notification takes from a message comes through here.
struct SenderAndSubject {
    QString sender;
    QString subject;
};

SenderAndSubject SenderAndSubjectForDisplay(const TMailInfo& message)
{
    return {message.SenderName, DisplayedSubject(message.Subject)};
}

// One line of the bubble: a control character (a CR or LF left in a header
// would start a line of its own) becomes a blank, and the text is cut at
// kMaxNoticeLineChars without splitting a character made of two halves.
QString PlainLine(const QString& text)
{
    qsizetype length = std::min(text.size(), kMaxNoticeLineChars);
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    QString line = text.left(length);
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return line;
}

QString BodyLine(const QString& line, bool bodyMarkup) { return bodyMarkup ? line.toHtmlEscaped() : line; }

} // namespace

NewMailNotice NewMailNoticeText(const TMailList& newMessages, int count, bool bodyMarkup, const QStringList& accounts)
{
    NewMailNotice notice;
    const QString onlySender = newMessages.isEmpty()
        ? QString()
        : PlainLine(SenderAndSubjectForDisplay(newMessages.first()).sender).trimmed();
    if (count == 1 && !onlySender.isEmpty())
        notice.summary = onlySender;
    else if (count == 1)
        notice.summary = QStringLiteral("1 new message");
    else
        notice.summary = QStringLiteral("%1 new messages").arg(count);

    QStringList lines;
    const qsizetype listed = std::min<qsizetype>({newMessages.size(), kMaxNoticeMessageLines, count});
    for (qsizetype k = 0; k < listed; ++k) {
        const SenderAndSubject shown = SenderAndSubjectForDisplay(newMessages[k]);
        // "Ann Lee <ann@example.org>" leaves a blank after the name, which
        // must not come before the colon.
        const QString account = accounts.value(k);
        const QString inAccount = account.isEmpty() ? QString() : u'[' + account + QStringLiteral("] ");
        lines << BodyLine(
            PlainLine(inAccount + shown.sender.trimmed() + QStringLiteral(": ") + shown.subject.trimmed()), bodyMarkup);
    }
    if (count > listed)
        lines << QStringLiteral("and %1 more").arg(count - listed);
    notice.body = lines.join(u'\n');
    return notice;
}

} // namespace korvel
