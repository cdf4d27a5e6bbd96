#include "mail/MailView.h"

#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "mail/MailTeller.h"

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
        MaySpeakSummary = false;
        ShowSummaryWindow = true;
        teller.SummarizeAllMessages();
    }
}

bool MailView::ShownListChanged() const
{
    return !std::equal(AllMessages.cbegin(), AllMessages.cend(), ShownMessages.cbegin(), ShownMessages.cend(),
                       [](const TMailInfo& all, const TMailInfo& shown) {
                           return all.MessageId == shown.MessageId && all.Mailbox == shown.Mailbox;
                       });
}

void MailView::RefreshShownMessages(const MailboxDeletions& deletes)
{
    deletes.DropQueued(AllMessages);
    ShownMessages = AllMessages;
}

void MailView::Renumber(int from, int to)
{
    for (TMailList* messages : {&AllMessages, &NewMessages, &ShownMessages}) {
        messages->removeIf([to](const TMailInfo& message) { return message.Mailbox == to; });
        for (TMailInfo& message : *messages) {
            if (message.Mailbox == from)
                message.Mailbox = to;
        }
    }
}

} // namespace korvel
