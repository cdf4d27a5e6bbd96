#pragma once
// The mail state a check leaves behind: the record lists the notification
// side reads, the keys of the messages already seen, and the finishing step
// that tells new mail from mail already seen after a completed session.
//
// Detection works on hash sets of folded keys, so its cost grows with the
// sizes of the lists, not with their product.

#include "mail/MailInfo.h"

#include <QString>
#include <QStringList>

namespace korvel {

class DeletionQueue;
class MailboxDeletions;
class CheckJournal;
class MailTeller;

class MailStore {
public:
    TMailList CheckMessages; // the check in progress; after finishing only its new messages
    TMailList AllMessages; // every message left in the mailbox at the last completed check
    TMailList NewMessages; // the new messages of the last completed check
    TMailList ShownMessages; // what the Messages window shows
    QStringList SeenIds; // keys of the messages already seen, in order, duplicates allowed
    int MailboxNumber = 1; // the account whose mailbox this is: each record a check reads names it
    int NewMessageCount = 0;
    bool MaySpeakSummary = false; // the next summary may speak
    bool ShowSummaryWindow = false; // the next summary may open the Messages window

    void ClearCheckMessages() { CheckMessages.clear(); }

    // The finishing step of a completed session (the server acknowledged
    // QUIT): status lines, log lines, detection, the hand-overs to the tray
    // icon and the summaries, and settling the deletion queue.
    void FinishMailCheck(CheckJournal& host, const QString& mailServer, int messageCount, DeletionQueue& deletes);
    // The hand-overs of the finishing step: the tray icon, the new-mail
    // alert of NewMessageCount messages, and the summary of all messages
    // when there is new mail or an open Messages window is out of date.
    void TellOutcome(MailTeller& teller);

    // What the summary of all messages does first: messages queued for
    // deletion in their own mailbox leave AllMessages, and ShownMessages
    // becomes a copy of what is left.
    void RefreshShownMessages(const MailboxDeletions& deletes);

private:
    void ClearNewMessages() { NewMessages.clear(); }
    void ClearAllMessages() { AllMessages.clear(); }
    void ClearShownMessages() { ShownMessages.clear(); }
    void CopyToAllMessages() { AllMessages += CheckMessages; }
    void CopyToNewMessages() { NewMessages += CheckMessages; }
    void CopyToShownMessages() { ShownMessages += AllMessages; }

    // Forgets every seen key that no record of CheckMessages has.
    void PruneSeenIds();
    // Removes from CheckMessages every record whose key is among SeenIds.
    void DropSeenMessages();
    // Appends the key of every record of CheckMessages to SeenIds, in order.
    void AddNewIdsToSeen();
    // 0 when count <= 0; else the records of CheckMessages whose key no
    // record of NewMessages has.
    int CountNewMessages(int count) const;
    // AllMessages and ShownMessages differ in length, in a MessageId
    // (compared exactly, as received) or in a message's mailbox.
    bool ShownListChanged() const;
};

} // namespace korvel
