/*
 * Builds the sentences spoken about the mail and the text displayed for it. A spoken text gives
 * the number of messages, says where they are through WhereOne or WhereMany, and leaves the
 * listing of several to NumberedMessages. The display text names no accounts and separates its
 * lines with CR. Spoken and displayed texts alike take sender and subject from SenderAndSubject
 * and differ in the words put between the two.
 */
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

// "Message number k is from S, with subject, J. " for every record; where
// accounts are named, each account's run of messages follows "In account A: ".
QString NumberedMessages(const TMailList& messages, const QStringList& accounts)
{
    QString text;
    for (qsizetype k = 0; k < messages.size(); ++k) {
        // value() gives an empty string past the end of the list, so a short or empty accounts
        // list adds no heading.
        const QString account = accounts.value(k);
        // A heading is spoken when the account changes: Work, Work, Home puts one before messages
        // 1 and 3. The numbering runs on across accounts, and an account that comes back later in
        // the list is announced again.
        if (!account.isEmpty() && (k == 0 || account != accounts.value(k - 1)))
            text += QStringLiteral("In account ") + account + QStringLiteral(": ");
        text += QStringLiteral("Message number %1 is from ").arg(k + 1) + FromWithSubject(messages[k])
            + QStringLiteral(". ");
    }
    return text;
}

// Where one message is: "in your mailbox", or the account named.
QString WhereOne(const QStringList& accounts)
{
    const QString account = accounts.value(0);
    return account.isEmpty() ? QStringLiteral("in your mailbox") : QStringLiteral("in account ") + account;
}

// Where several messages are: one mailbox, or several accounts'.
QString WhereMany(const QStringList& accounts)
{
    return accounts.isEmpty() ? QStringLiteral("in your mailbox") : QStringLiteral("in your mailboxes");
}

} // namespace

QString NewMessagesSpokenText(const TMailList& newMessages, int count, const QStringList& accounts)
{
    if (count == 1) {
        // first() must not be called on an empty list, so a default record stands in and the
        // sentence is still built.
        const TMailInfo first = newMessages.isEmpty() ? TMailInfo {} : newMessages.first();
        return QStringLiteral("You have one new message ") + WhereOne(accounts) + QStringLiteral(" from ")
            + FromWithSubject(first) + QStringLiteral(".");
    }
    // The number spoken is count, while the listing covers the records in newMessages, however
    // many there are.
    return QStringLiteral("You have %1 new messages %2. ").arg(count).arg(WhereMany(accounts))
        + NumberedMessages(newMessages, accounts);
}

QString AllMessagesSpokenText(const TMailList& allMessages, const QStringList& accounts)
{
    const qsizetype count = allMessages.size();
    if (count == 0)
        return QStringLiteral("You have no messages in your mail box.");
    if (count == 1)
        return QStringLiteral("You have one message ") + WhereOne(accounts) + QStringLiteral(" from ")
            + FromWithSubject(allMessages.first()) + QStringLiteral(". ");
    return QStringLiteral("You have %1 messages %2. ").arg(count).arg(WhereMany(accounts))
        + NumberedMessages(allMessages, accounts);
}

QString AllMessagesDisplayText(const TMailList& allMessages)
{
    const qsizetype count = allMessages.size();
    if (count == 0)
        return QStringLiteral(" No Messages.") + kCR;
    // The title ends at the CR, and the single message line has none after it, unlike the lines of
    // a longer list.
    if (count == 1)
        return QStringLiteral("One Message :") + kCR + SenderAndSubject(allMessages.first(), QStringLiteral(", "));
    QString display = QStringLiteral("%1 Messages:").arg(count) + kCR;
    for (const TMailInfo& message : allMessages)
        display += SenderAndSubject(message, QStringLiteral(", ")) + kCR;
    return display;
}

AllMessagesTexts AllMessagesSummaryTexts(const TMailList& allMessages)
{
    // No accounts are passed, so this spoken text says "in your mailbox" or, with no messages, "in
    // your mail box".
    return {AllMessagesSpokenText(allMessages), AllMessagesDisplayText(allMessages)};
}

} // namespace korvel
