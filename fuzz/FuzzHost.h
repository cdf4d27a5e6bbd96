#pragma once
// A MailCheckHost that does nothing but keep what the session sent, for the
// session fuzz target: the session must survive any server bytes, and every
// command it sends must be one line.

#include "pop3/MailCheckHost.h"

#include <cstdlib>

namespace korvel::fuzz {

class FuzzHost : public MailCheckHost {
public:
    bool closed = false;

    void SendString(const QByteArray& command) override
    {
        // A command is one line: CR LF at its end and nowhere else, no NUL.
        const qsizetype end = command.indexOf("\r\n");
        if (end != command.size() - 2 || command.left(end).contains('\r') || command.left(end).contains('\n')
            || command.contains('\0'))
            std::abort();
        if (closed)
            std::abort(); // nothing goes out once the session has closed
    }
    void CloseSocket() override { closed = true; }
    void StartTls() override { }
    void ShowStatus(const QString&) override { }
    void AbortCheck(const QString&) override { closed = true; }
    void WriteLog(const QString&) override { }
    void DropCheckQuietly() override { closed = true; }
    QDateTime Now() const override { return QDateTime(QDate(2024, 3, 9), QTime(9, 5, 7)); }
    void UpdateTrayIcon() override { }
    void SummarizeNewMessages(int) override { }
    void SummarizeAllMessages() override { }
    bool MessagesWindowVisible() const override { return false; }
};

} // namespace korvel::fuzz
