#include "mail/MailStore.h"

#include "base/Util.h"
#include "mail/DeletionQueue.h"
#include "mail/MailTeller.h"
#include "mail/MessageIdKey.h"

#include <QSet>

namespace korvel {

namespace {

QSet<QString> FoldedKeysOf(const TMailList& messages)
{
    QSet<QString> keys;
    keys.reserve(messages.size());
    for (const TMailInfo& message : messages)
        keys.insert(FoldedMessageKey(message));
    return keys;
}

QString DisconnectingDateText(const QDateTime& now)
{
    const QDate date = now.date();
    return QStringLiteral("Disconnecting Date : %1/%2/%3 Time : ")
               .arg(date.month())
               .arg(date.day())
               .arg(date.year())
        + PadLeft(LongTimeText(now), u'0', 8);
}

} // namespace

void MailStore::PruneSeenIds()
{
    const QSet<QString> inMailbox = FoldedKeysOf(CheckMessages);
    SeenIds.removeIf([&inMailbox](const QString& key) { return !inMailbox.contains(FoldedKey(key)); });
}

void MailStore::DropSeenMessages()
{
    QSet<QString> seen;
    seen.reserve(SeenIds.size());
    for (const QString& key : std::as_const(SeenIds))
        seen.insert(FoldedKey(key));
    CheckMessages.removeIf(
        [&seen](const TMailInfo& message) { return seen.contains(FoldedMessageKey(message)); });
}

void MailStore::AddNewIdsToSeen()
{
    for (const TMailInfo& message : std::as_const(CheckMessages))
        SeenIds.append(MessageKey(message));
}

int MailStore::CountNewMessages(int count) const
{
    if (count <= 0)
        return 0;
    const QSet<QString> previouslyNew = FoldedKeysOf(NewMessages);
    int fresh = 0;
    for (const TMailInfo& message : CheckMessages) {
        if (!previouslyNew.contains(FoldedMessageKey(message)))
            ++fresh;
    }
    return fresh;
}

void MailStore::FinishMailCheck(CheckJournal& host, const QString& mailServer, int messageCount,
                                DeletionQueue& deletes)
{
    host.ShowStatus(QStringLiteral("Disconnecting from ") + mailServer);
    host.ShowStatus(DisconnectingDateText(host.Now()));
    host.WriteLog(QStringLiteral("Finishing with Mail Stuff"));

    ClearAllMessages();
    CopyToAllMessages();
    PruneSeenIds();
    DropSeenMessages();
    AddNewIdsToSeen();
    NewMessageCount = CountNewMessages(messageCount);
    host.WriteLog(QStringLiteral("TotalMessages : %1").arg(AllMessages.size()));
    host.WriteLog(QStringLiteral("TotalNewMessages : %1").arg(NewMessageCount));
    ClearNewMessages();
    CopyToNewMessages();

    deletes.SettleDeleteQueue(host.Now());
}

} // namespace korvel
