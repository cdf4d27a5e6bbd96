// The combined view: what a round gathers from each mailbox, and what it
// tells the notification side.

#include "mail/MailView.h"

#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "mail/MailTeller.h"
#include "mail/NewMailLeft.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Builds records that differ from a default one only in MessageId and Mailbox, so lists from
// separate calls compare equal when ids, order and mailbox match. Repeated ids give repeated
// records, which the deletion test relies on.
TMailList Messages(const QStringList& messageIds, int mailbox = 1)
{
    TMailList messages;
    for (const QString& id : messageIds) {
        TMailInfo message;
        message.MessageId = id;
        message.Mailbox = mailbox;
        messages << message;
    }
    return messages;
}

// Writes each hand-over down as a line of text, so a test compares the calls, their order and the
// count passed along in one list comparison. Asking whether the window is visible only returns the
// flag and leaves no event.
class RecordingTeller : public MailTeller {
public:
    QStringList events;
    bool windowVisible = false;

    void UpdateTrayIcon() override { events << QStringLiteral("tray"); }
    void SummarizeNewMessages(int count) override { events << QStringLiteral("summarize new: %1").arg(count); }
    void SummarizeAllMessages() override { events << QStringLiteral("summarize all"); }
    bool MessagesWindowVisible() const override { return windowVisible; }
    void NewMessagesMarked() override { events << QStringLiteral("marks"); }
};

TEST(MailView, GathersEveryMailboxAndTheNewMailOfThoseCheckedInTheRound)
{
    MailStore home;
    home.AllMessages = Messages({"<a@x>", "<b@x>"});
    home.NewMessages = Messages({"<b@x>"});
    MailStore work;
    work.AllMessages = Messages({"<c@x>"}, 2);
    work.NewMessages = Messages({"<c@x>"}, 2);

    MailView view;
    // A leftover from an earlier round: unless Clear drops it before the mailboxes are added,
    // <old@x> would show up among the new messages below.
    view.NewMessages = Messages({"<old@x>"});
    view.Clear();
    view.Add(home, 1);
    view.Add(work, -1); // its check did not complete in this round
    // The mailbox added with -1 still gives <c@x> to the full list, but its new message is neither
    // listed nor counted, so one of the two new messages remains.
    EXPECT_EQ(view.AllMessages, Messages({"<a@x>", "<b@x>"}) + Messages({"<c@x>"}, 2));
    EXPECT_EQ(view.NewMessages, Messages({"<b@x>"}));
    EXPECT_EQ(view.NewMessageCount, 1);

    RecordingTeller teller;
    view.TellOutcome(teller);
    // The teller's window is hidden here, yet the full summary is asked for: new mail alone is
    // enough to bring it up.
    EXPECT_EQ(teller.events, (QStringList {"tray", "summarize new: 1", "summarize all"}));
    EXPECT_TRUE(view.ShowSummaryWindow);
    EXPECT_FALSE(view.MaySpeakSummary);
}

TEST(MailView, WithoutNewMailOnlyAnOpenWindowShowingAnOldListIsRefreshed)
{
    // The gathered list is <a@x>, <b@x> in each row. Only the first row has both a visible window
    // and a shown list that differs from it, so only that row expects a refresh.
    const struct {
        bool windowVisible;
        QStringList shown;
        bool refreshed;
    } cases[] = {
        {true, {"<a@x>"}, true},
        {true, {"<a@x>", "<b@x>"}, false},
        {false, {"<a@x>"}, false},
    };
    for (const auto& c : cases) {
        MailView view;
        view.AllMessages = Messages({"<a@x>", "<b@x>"});
        view.ShownMessages = Messages(c.shown);
        RecordingTeller teller;
        teller.windowVisible = c.windowVisible;
        view.TellOutcome(teller);
        QStringList handOvers {"tray", "summarize new: 0"};
        if (c.refreshed)
            handOvers << "summarize all";
        // An open window not refreshed still marks anew which rows are new:
        // none, after a round without new mail.
        else if (c.windowVisible)
            handOvers << "marks";
        EXPECT_EQ(teller.events, handOvers);
        EXPECT_EQ(view.ShowSummaryWindow, c.refreshed);
        // With no new mail the summary may be spoken exactly when no window is brought up, so the
        // two flags must come out opposite in each row.
        EXPECT_EQ(view.MaySpeakSummary, !c.refreshed);
    }
}

// A shown list that is not refreshed but holds the same records as the
// gathered list becomes that list, so the records of an earlier check are
// not kept for it; one that differs anywhere stays what the window shows.
TEST(MailView, AnUnrefreshedShownListHoldingTheSameRecordsSharesTheGatheredOne)
{
    for (const bool sameSubject : {true, false}) {
        MailView view;
        view.AllMessages = Messages({"<a@x>", "<b@x>"});
        view.ShownMessages = Messages({"<a@x>", "<b@x>"});
        if (!sameSubject)
            view.ShownMessages[1].Subject = QStringLiteral("an older subject");
        // Taken after the subject was edited and before TellOutcome, so it holds what the window
        // showed in either pass.
        const TMailList shownBefore = view.ShownMessages;
        RecordingTeller teller;
        teller.windowVisible = true;
        view.TellOutcome(teller);
        // Both passes expect the same events: the refresh decision looks at ids and mailboxes, so
        // an older subject alone does not cause a refresh.
        EXPECT_EQ(teller.events, (QStringList {"tray", "summarize new: 0", "marks"}));
        EXPECT_EQ(view.ShownMessages, shownBefore);
        // Equal contents would not prove sharing, so the addresses of the list data are compared.
        // constData is used because it never detaches, whereas data() on a non-const list could
        // make a copy and change the answer.
        EXPECT_EQ(view.ShownMessages.constData() == view.AllMessages.constData(), sameSubject);
    }
}

TEST(MailView, ShownListChangedComparesMessageIdsAndMailboxesExactlyPositionByPosition)
{
    // Each unequal row breaks one thing only: the length, the order, the letter case of an id, or
    // the mailbox. Ids that would be equal as keys, such as <a> and <A>, still count as a change
    // here.
    const struct {
        TMailList all;
        TMailList shown;
        bool changed;
    } cases[] = {
        {{}, {}, false},
        {Messages({"<a>", "<b>"}), Messages({"<a>", "<b>"}), false},
        {Messages({"<a>"}), Messages({"<a>", "<b>"}), true},
        {Messages({"<a>", "<b>"}), Messages({"<b>", "<a>"}), true},
        {Messages({"<a>"}), Messages({"<A>"}), true},
        {Messages({"<a>"}), Messages({"<a>"}, 2), true},
    };
    for (const auto& c : cases) {
        MailView view;
        view.AllMessages = c.all;
        view.ShownMessages = c.shown;
        EXPECT_EQ(view.ShownListChanged(), c.changed) << c.all.size() << " / " << c.shown.size();
    }
}

TEST(MailView, RefreshShownMessagesLeavesOutQueuedMessages)
{
    MailView view;
    DeletionQueue deletes;
    view.AllMessages = Messages({"<a@x>", "<b@x>", "<c@x>"});
    view.ShownMessages = Messages({"<old@x>"});
    // Queued in capitals while the list holds <b@x>, so the message is left out only if ids are
    // matched without regard to ASCII case.
    deletes.QueueDelete(Messages({"<B@X>"}).first());
    view.RefreshShownMessages(deletes);
    EXPECT_EQ(view.AllMessages, Messages({"<a@x>", "<c@x>"}));
    EXPECT_EQ(view.ShownMessages, view.AllMessages);
}

TEST(MailView, ARemovedMailboxLeavesTheListsAndItsShownRowsNameNoMailbox)
{
    // Account 2 removed: its records go, its new message no longer counts,
    // and its rows in an open window can no longer reach a server.
    MailView view;
    view.AllMessages = Messages({"<a@x>"}) + Messages({"<b@x>"}, 2);
    view.NewMessages = Messages({"<b@x>"}, 2);
    view.NewMessageCount = 1;
    view.ShownMessages = view.AllMessages;
    // The shown rows are treated differently from the gathered ones: <b@x> stays visible but its
    // mailbox becomes 0, while it leaves both other lists and the new count falls from 1 to 0.
    view.Forget(2, 1);
    EXPECT_EQ(view.AllMessages, Messages({"<a@x>"}));
    EXPECT_TRUE(view.NewMessages.isEmpty());
    EXPECT_EQ(view.NewMessageCount, 0);
    EXPECT_EQ(view.ShownMessages, Messages({"<a@x>"}) + Messages({"<b@x>"}, 0));

    // Account 1 removed: account 3 takes its number.
    view.AllMessages = Messages({"<a@x>"}) + Messages({"<c@x>"}, 3);
    view.NewMessages = Messages({"<c@x>"}, 3);
    view.NewMessageCount = 1;
    view.ShownMessages = view.AllMessages;
    // Two things happen in one call: records of mailbox 1 go, or turn to 0 in the shown list, and
    // those of mailbox 3 become 1. The old holder of the number has to give way first, or its rows
    // would be mistaken for the newcomer's.
    view.Renumber(3, 1, -1);
    EXPECT_EQ(view.AllMessages, Messages({"<c@x>"}));
    EXPECT_EQ(view.NewMessages, Messages({"<c@x>"}));
    EXPECT_EQ(view.NewMessageCount, 1);
    EXPECT_EQ(view.ShownMessages, Messages({"<a@x>"}, 0) + Messages({"<c@x>"}));

    RecordingTeller teller;
    view.TellRemoval(teller);
    EXPECT_EQ(teller.events, QStringList {"tray"}) << "a hidden window is refilled when it is next shown";
    // Emptied so that the next comparison sees only what the second call reports.
    teller.events.clear();
    teller.windowVisible = true;
    view.TellRemoval(teller);
    EXPECT_EQ(teller.events, (QStringList {"tray", "summarize all"}));
    EXPECT_FALSE(view.MaySpeakSummary) << "nothing is spoken for a removal";
}

TEST(MailView, NewMailStillWaitingLeavesOutWhatWasDeletedInItsOwnMailboxOnly)
{
    MailView view;
    // Three records in mailbox 1, two of them with the same id, and one in mailbox 2 that repeats
    // that id. The total is 4, of which the two <a@x> records in mailbox 1 are to go.
    view.NewMessages = Messages({"<a@x>", "<b@x>", "<a@x>"}) + Messages({"<a@x>"}, 2);
    view.NewMessageCount = 4;
    DeletionQueue home;
    home.QueueDelete(QStringLiteral("<A@x>"), QStringLiteral("s"), QStringLiteral("f"));
    // The round's queues: mailbox 1's, and an empty one for mailbox 2.
    struct : MailboxDeletions {
        DeletionQueue* home = nullptr;
        void QueueDelete(const TMailInfo&) override { }
        // Passes mailbox 1 on to the queue, which limits the dropping to that mailbox's records.
        // Without the number, the copy in mailbox 2 could be dropped as well.
        void DropQueued(TMailList& messages) const override { home->DropQueuedFromAll(messages, 1); }
    } queues;
    queues.home = &home;

    const NewMailLeft left = NewMailStillWaiting(view, queues);
    EXPECT_EQ(left.count, 2) << "both records of <a@x> in mailbox 1 go, mailbox 2's copy stays";
    EXPECT_EQ(left.deleted, Messages({"<a@x>", "<a@x>"}));
    // An empty queue drops nothing. Getting 4 again also shows that the call before worked on a
    // copy and left the view's own list and count as they were.
    EXPECT_EQ(NewMailStillWaiting(view, DeletionQueue()).count, 4);
}

} // namespace
} // namespace korvel::test
