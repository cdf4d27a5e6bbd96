#include "notify/SummaryTexts.h"

#include "mail/DisplayedHeader.h"

namespace korvel {

namespace {

const QChar kCR(u'\r');

// Sender and subject as the Messages window shows them.
QString SenderAndSubject(const TMailInfo& message, const QString& between)
{
    return message.SenderName + between + DisplayedSubject(message.Subject);
}

QString FromWithSubject(const TMailInfo& message)
{
    return SenderAndSubject(message, QStringLiteral(", with subject, "));
}

// "Message number k is from S, with subject, J. " for every record.
QString NumberedMessages(const TMailList& messages)
{
    QString text;
    for (qsizetype k = 0; k < messages.size(); ++k)
        text += QStringLiteral("Message number %1 is from ").arg(k + 1) + FromWithSubject(messages[k])
            + QStringLiteral(". ");
    return text;
}

} // namespace

QString NewMessagesSpokenText(const TMailList& newMessages, int count)
{
    if (count == 1) {
        const TMailInfo first = newMessages.isEmpty() ? TMailInfo {} : newMessages.first();
        return QStringLiteral("You have one new message in your mailbox from ") + FromWithSubject(first)
            + QStringLiteral(".");
    }
    return QStringLiteral("You have %1 new messages in your mailbox. ").arg(count) + NumberedMessages(newMessages);
}

QString AllMessagesSpokenText(const TMailList& allMessages)
{
    const qsizetype count = allMessages.size();
    if (count == 0)
        return QStringLiteral("You have no messages in your mail box.");
    if (count == 1)
        return QStringLiteral("You have one message in your mailbox from ") + FromWithSubject(allMessages.first())
            + QStringLiteral(". ");
    return QStringLiteral("You have %1 messages in your mailbox. ").arg(count) + NumberedMessages(allMessages);
}

QString AllMessagesDisplayText(const TMailList& allMessages)
{
    const qsizetype count = allMessages.size();
    if (count == 0)
        return QStringLiteral(" No Messages.") + kCR;
    if (count == 1)
        return QStringLiteral("One Message :") + kCR + SenderAndSubject(allMessages.first(), QStringLiteral(", "));
    QString display = QStringLiteral("%1 Messages:").arg(count) + kCR;
    for (const TMailInfo& message : allMessages)
        display += SenderAndSubject(message, QStringLiteral(", ")) + kCR;
    return display;
}

AllMessagesTexts AllMessagesSummaryTexts(const TMailList& allMessages)
{
    return {AllMessagesSpokenText(allMessages), AllMessagesDisplayText(allMessages)};
}

} // namespace korvel
