/*
 * Gathers the records of several mailboxes into one set of lists and reports the result through a
 * MailTeller. Clear, an Add for each mailbox and then TellOutcome make up a round. ShownMessages
 * outlives Clear, so TellOutcome can compare the new gathering with what was last shown. Records
 * are tied to their mailbox by number alone, which Forget and Renumber keep right when a mailbox
 * goes.
 */
#include "mail/MailView.h"

#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "mail/MailTeller.h"
#include "mail/MessageIdKey.h"

#include <QPair>
#include <QSet>

#include <algorithm>

namespace korvel {

void MailView::Clear()
{
    AllMessages.clear();
    NewMessages.clear();
    NewMessageCount = 0;
}

void MailView::Add(const MailStore& mailbox, int newCount)
{
    AppendRecords(AllMessages, mailbox.AllMessages);
    // With -1 the mailbox still adds its kept messages above, but neither its new records nor its
    // count.
    if (newCount < 0)
        return;
    AppendRecords(NewMessages, mailbox.NewMessages);
    NewMessageCount += newCount;
}

void MailView::TellOutcome(MailTeller& teller)
{
    teller.UpdateTrayIcon();
    teller.SummarizeNewMessages(NewMessageCount);
    MaySpeakSummary = true;
    // With no new mail an open Messages window is refreshed only when the
    // mail changed under it.
    if (NewMessageCount > 0 || (teller.MessagesWindowVisible() && ShownListChanged())) {
        // Both flags are set before the call, so the summary finds them already in place.
        MaySpeakSummary = false;
        ShowSummaryWindow = true;
        teller.SummarizeAllMessages();
    } else {
        if (ShownMessages == AllMessages)
            // The same records: one list holds them, not one per check.
            ShownMessages = AllMessages;
        if (teller.MessagesWindowVisible())
            teller.NewMessagesMarked();
    }
}

bool MailView::ShownListChanged() const
{
    return !std::equal(AllMessages.cbegin(), AllMessages.cend(), ShownMessages.cbegin(), ShownMessages.cend(),
                       [](const TMailInfo& all, const TMailInfo& shown) {
                           return all.MessageId == shown.MessageId && all.Mailbox == shown.Mailbox;
                       });
}

std::vector<bool> MailView::NewAmongShown() const
{
    std::vector<bool> isNew(size_t(ShownMessages.size()), false);
    if (NewMessages.isEmpty())
        return isNew;
    QSet<QPair<int, QString>> newKeys;
    newKeys.reserve(NewMessages.size());
    // The mailbox number is part of the key, so a message held by mailboxes 1 and 2 but new only
    // in 2 is marked in 2 alone.
    for (const TMailInfo& message : NewMessages)
        newKeys.insert({message.Mailbox, FoldedMessageKey(message)});
    for (qsizetype row = 0; row < ShownMessages.size(); ++row) {
        const TMailInfo& message = ShownMessages.at(row);
        isNew[size_t(row)] = newKeys.contains({message.Mailbox, FoldedMessageKey(message)});
    }
    return isNew;
}

void MailView::RefreshShownMessages(const MailboxDeletions& deletes)
{
    deletes.DropQueued(AllMessages);
    ShownMessages = AllMessages;
}

void MailView::Forget(int mailbox, int newCount)
{
    const auto ofMailbox = [mailbox](const TMailInfo& message) { return message.Mailbox == mailbox; };
    AllMessages.removeIf(ofMailbox);
    NewMessages.removeIf(ofMailbox);
    for (TMailInfo& message : ShownMessages) {
        if (ofMailbox(message))
            message.Mailbox = 0;
    }
    // A newCount of -1 takes nothing off: 5 stays 5. The outer bound stops 2 - 3 at 0.
    NewMessageCount = std::max(NewMessageCount - std::max(newCount, 0), 0);
}

void MailView::Renumber(int from, int to, int removedNewCount)
{
    // Forget must come first: after the loop the moved records would carry this number too and be
    // dropped with the removed mailbox's.
    Forget(to, removedNewCount);
    for (TMailList* messages : {&AllMessages, &NewMessages, &ShownMessages}) {
        for (TMailInfo& message : *messages) {
            if (message.Mailbox == from)
                message.Mailbox = to;
        }
    }
}

void MailView::TellRemoval(MailTeller& teller)
{
    teller.UpdateTrayIcon();
    if (!teller.MessagesWindowVisible())
        return;
    MaySpeakSummary = false;
    ShowSummaryWindow = true;
    teller.SummarizeAllMessages();
}

} // namespace korvel
