#pragma once
// One mailbox's mail state a check leaves behind: its record lists (which
// the round gathers into the combined view, MailView), the keys of the
// messages already seen, and the finishing step that tells new mail from
// mail already seen after a completed session.
//
// Detection looks keys up in hash tables (KeyIndex), so its cost grows with
// the sizes of the lists, not with their product; the finishing step makes,
// folds and hashes each key once.

#include "mail/MailInfo.h"

#include <QString>
#include <QStringList>

namespace korvel {

class DeletionQueue;
class CheckJournal;

class MailStore {
public:
    TMailList CheckMessages; // the check in progress; after finishing only its new messages
    TMailList AllMessages; // every message left in the mailbox at the last completed check
    TMailList NewMessages; // the new messages of the last completed check
    QStringList SeenIds; // keys of the messages already seen, in order, duplicates allowed
    int MailboxNumber = 1; // the account whose mailbox this is: each record a check reads names it
    int NewMessageCount = 0;

    void ClearCheckMessages() { CheckMessages.clear(); }

    // The finishing step of a completed session (the server acknowledged
    // QUIT): status lines, log lines, detection and settling the deletion
    // queue. The outcome is the round's to tell (MailView).
    void FinishMailCheck(CheckJournal& host, const QString& mailServer, int messageCount, DeletionQueue& deletes);

private:
    void ClearNewMessages() { NewMessages.clear(); }
    void ClearAllMessages() { AllMessages.clear(); }
    void CopyToAllMessages() { AppendRecords(AllMessages, CheckMessages); }
    void CopyToNewMessages() { AppendRecords(NewMessages, CheckMessages); }
};

} // namespace korvel
