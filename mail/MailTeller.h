#pragma once
// What the mail model tells: the outcome of a round to the notification
// side (MailTeller), and the status and log lines of a check's finishing
// step with the time they are stamped with (CheckJournal, which a protocol
// engine's host implements). Tests implement them with recorders.

#include <QDateTime>
#include <QString>

namespace korvel {

// Where the outcome of a check goes: the notification side.
class MailTeller {
public:
    virtual ~MailTeller() = default;

    virtual void UpdateTrayIcon() = 0;
    virtual void SummarizeNewMessages(int newMessageCount) = 0;
    virtual void SummarizeAllMessages() = 0;
    virtual bool MessagesWindowVisible() const = 0;
    // The same messages are shown, but which of them are new changed: an
    // open Messages window marks them anew.
    virtual void NewMessagesMarked() { }
};

class CheckJournal {
public:
    virtual ~CheckJournal() = default;

    virtual void ShowStatus(const QString& text) = 0;
    virtual void WriteLog(const QString& text) = 0;
    virtual QDateTime Now() const = 0;
};

} // namespace korvel
