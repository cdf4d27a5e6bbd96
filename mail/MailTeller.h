#pragma once
// What the mail model tells as a check finishes: the outcome to the
// notification side (MailTeller), and the status and log lines of the
// finishing step with the time they are stamped with (CheckJournal). A
// protocol engine's host implements both; tests implement them with a
// recorder.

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
};

class CheckJournal : public MailTeller {
public:
    ~CheckJournal() override = default;

    virtual void ShowStatus(const QString& text) = 0;
    virtual void WriteLog(const QString& text) = 0;
    virtual QDateTime Now() const = 0;
};

} // namespace korvel
