#pragma once
// The combined view of every mailbox's mail: what the Messages window, the
// tray, the summaries, speech and the desktop notification read. The round
// of checks fills it once every mailbox of the round has had its turn, from
// each mailbox's own store, and tells the outcome once for all of them. No
// mailbox's store doubles as it.

#include "mail/MailInfo.h"

#include <vector>

namespace korvel {

class MailboxDeletions;
class MailStore;
class MailTeller;

class MailView {
public:
    TMailList AllMessages; // every mailbox's messages at its last completed check, mailbox by mailbox
    TMailList NewMessages; // the new messages of the last round
    TMailList ShownMessages; // what the Messages window shows
    int NewMessageCount = 0;
    bool MaySpeakSummary = false; // the next summary may speak
    bool ShowSummaryWindow = false; // the next summary may open the Messages window

    // Starts a new gathering: every list but the shown one empty.
    void Clear();
    // Adds a mailbox's messages; its new ones when its check completed in
    // this round (newCount >= 0).
    void Add(const MailStore& mailbox, int newCount);

    // The hand-overs after a round: the tray icon, the new-mail alert of
    // NewMessageCount messages, and the summary of all messages when there
    // is new mail or an open Messages window is out of date.
    void TellOutcome(MailTeller& teller);
    // AllMessages and ShownMessages differ in length, in a MessageId
    // (compared exactly, as received) or in a message's mailbox.
    bool ShownListChanged() const;
    // For each record of ShownMessages, whether the last round found it new:
    // NewMessages holds a record of the same mailbox with the same key.
    std::vector<bool> NewAmongShown() const;
    // What the summary of all messages does first: messages queued for
    // deletion in their own mailbox leave AllMessages, and ShownMessages
    // becomes a copy of what is left.
    void RefreshShownMessages(const MailboxDeletions& deletes);
    // The mailbox numbered mailbox was removed; its check of the last round
    // found newCount new messages (-1: none completed). Its records leave
    // the gathered lists; in the shown list they stay, the rows of an open
    // window standing for them, but name no mailbox (0), so a deletion chosen
    // there reaches no server, not even one of a mailbox that takes the
    // number later.
    void Forget(int mailbox, int newCount);
    // The mailbox numbered from takes the number to, whose mailbox was
    // removed (Forget); from's records are renumbered in every list.
    void Renumber(int from, int to, int removedNewCount);
    // After a mailbox was removed: the tray, and an open Messages window,
    // show what is left, with no new-mail alert and nothing spoken.
    void TellRemoval(MailTeller& teller);
};

} // namespace korvel
