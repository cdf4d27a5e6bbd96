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

    void SendString(const QByteArray& commands) override
    {
        // One or more commands, each one line: CR LF at its end and nowhere
        // else, no NUL.
        if (commands.isEmpty() || commands.contains('\0'))
            std::abort();
        for (qsizetype start = 0; start < commands.size();) {
            const qsizetype end = commands.indexOf("\r\n", start);
            if (end < 0)
                std::abort();
            const QByteArray command = commands.sliced(start, end - start);
            if (command.contains('\r') || command.contains('\n'))
                std::abort();
            start = end + 2;
        }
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
};

} // namespace korvel::fuzz
