#pragma once
// A MailCheckHost that records what the session and the finishing step do,
// and a fixture that drives a session as a dialogue of server (S) and
// client (C) bytes.

#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "pop3/MailCheckHost.h"
#include "pop3/Pop3Session.h"
#include "settings/Account.h"
#include "tests/mail/IdsWithoutKey.h"
#include "tests/support/QStringPrinting.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>


namespace korvel::test {

class RecordingHost : public MailCheckHost {
public:
    QByteArray written; // bytes the client sent, not yet checked
    QStringList events; // everything else, in order
    std::function<void()> onClose; // the check cycle's close handler
    QDateTime now {QDate(2024, 3, 9), QTime(9, 5, 7)};

    void SendString(const QByteArray& command) override { written += command; }
    void CloseSocket() override
    {
        events << QStringLiteral("close");
        if (onClose)
            onClose();
    }
    void StartTls() override { events << QStringLiteral("start tls"); }
    void ShowStatus(const QString& text) override { events << QStringLiteral("status: ") + text; }
    void AbortCheck(const QString& text) override { events << QStringLiteral("abort: ") + text; }
    void WriteLog(const QString& text) override { events << QStringLiteral("log: ") + text; }
    void DropCheckQuietly() override { events << QStringLiteral("drop"); }
    QDateTime Now() const override { return now; }
};

// Runs in a fresh working folder, where deletedmessages.TXT lands.
class InWorkFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(workFolder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(workFolder.path());
    }
    void TearDown() override { QDir::setCurrent(previousFolder); }

    // The lines of deletedmessages.TXT; empty when it was never written.
    QStringList DeletedLogLines() const
    {
        QFile file(workFolder.filePath(QStringLiteral("deletedmessages.TXT")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
    bool DeletedLogExists() const { return QFile::exists(workFolder.filePath(QStringLiteral("deletedmessages.TXT"))); }

    QTemporaryDir workFolder;
    QString previousFolder;
};

class Pop3Dialogue : public InWorkFolder {
protected:
    void SetUp() override
    {
        InWorkFolder::SetUp();
        // What the check cycle does when the socket closes: a session that
        // reached QuitAcknowledged is finished.
        host.onClose = [this] {
            if (session.SessionState() == Pop3Session::QuitAcknowledged)
                store.FinishMailCheck(host, account.MailServer, session.MessageCount(), deletes);
        };
        session.ResetForConnection();
        session.ConnectionMade();
    }
    // A dialogue checks every byte the client wrote and every failure it
    // reported: what is left unread here is something no test looked at.
    void TearDown() override
    {
        EXPECT_EQ(host.written.toStdString(), "") << "client bytes the test never checked";
        for (const QString& event : std::as_const(host.events)) {
            EXPECT_FALSE(event.startsWith(QStringLiteral("abort: ")) || event == QStringLiteral("drop"))
                << "a failure the test never checked: " << event.toStdString();
        }
        InWorkFolder::TearDown();
    }

    // The server now sends these bytes.
    void S(const QByteArray& bytes) { session.ProcessReceivedText(bytes); }
    // The client must have written exactly these bytes since the last check.
    void C(const QByteArray& expected)
    {
        EXPECT_EQ(std::exchange(host.written, {}).toStdString(), expected.toStdString());
    }
    // Greeting, CAPA, login and a STAT reply of count messages; the TOP
    // commands it brings are the caller's to check.
    void LogInTo(int count, bool pipelining, const QByteArray& octets = "1000")
    {
        S("+OK ready\r\n");
        C("CAPA\r\n");
        S(pipelining ? "+OK\r\nTOP\r\nPIPELINING\r\n.\r\n" : "+OK\r\nTOP\r\nUSER\r\n.\r\n");
        C("USER alice\r\n");
        S("+OK\r\n+OK\r\n");
        C("PASS secret\r\nSTAT\r\n");
        S("+OK " + QByteArray::number(count) + (octets.isEmpty() ? "" : " " + octets) + "\r\n");
    }
    // Greeting, USER, PASS and STAT, ending with the given STAT reply.
    void LogIn(const QByteArray& statReply)
    {
        S("+OK ready\r\n");
        C("CAPA\r\n");
        S("-ERR\r\n");
        C("USER alice\r\n");
        S("+OK\r\n");
        C("PASS secret\r\n");
        S("+OK\r\n");
        C("STAT\r\n");
        S(statReply);
    }
    QStringList TakeEvents() { return std::exchange(host.events, {}); }

    // The lines the POP3 diagnostics channel prints while run runs, the
    // channel switched on for that time.
    static QStringList Pop3TraceOf(const std::function<void()>& run)
    {
        QStringList lines;
        traced_ = &lines;
        QLoggingCategory::setFilterRules(QStringLiteral("korvel.pop3.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(KeepPop3Trace);
        run();
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        traced_ = nullptr;
        return lines;
    }

    // A TOP reply: status, header lines, the empty line, one body line, ".".
    static QByteArray TopReply(const QByteArray& messageId, const QByteArray& subject = "Hi")
    {
        return "+OK\r\nFrom: Ann <ann@example.org>\r\nSubject: " + subject + "\r\nMessage-Id: " + messageId
            + "\r\n\r\nbody\r\n.\r\n";
    }

    RecordingHost host;
    TAccount account {QStringLiteral("mail.example.org"), QStringLiteral("alice"), QStringLiteral("secret")};
    MailStore store;
    DeletionQueue deletes;
    Pop3Session session {host, account, store, deletes};

private:
    static void KeepPop3Trace(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (traced_ && qstrcmp(context.category, "korvel.pop3") == 0)
            *traced_ << text;
    }
    static inline QStringList* traced_ = nullptr;
};

} // namespace korvel::test
