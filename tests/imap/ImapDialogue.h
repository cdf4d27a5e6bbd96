#pragma once
// Drives an ImapSession as a dialogue of server (S) and client (C) bytes,
// with the recording host of the POP3 tests.

#include "tests/pop3/RecordingHost.h"

#include "imap/ImapSession.h"

#include <memory>

namespace korvel::test {

class ImapDialogue : public InWorkFolder {
protected:
    void SetUp() override
    {
        InWorkFolder::SetUp();
        Start();
    }
    // A fresh session on these folders and limits, connected.
    void Start(QStringList folders = {QStringLiteral("INBOX")}, const TImapReadLimits& limits = {})
    {
        session = std::make_unique<ImapSession>(host, account, store, deletes, std::move(folders), limits);
        // What the check cycle does when the socket closes: a complete
        // session is finished.
        host.onClose = [this] {
            if (session->SessionComplete())
                store.FinishMailCheck(host, account.MailServer, session->MessageCount(), deletes);
        };
        session->ResetForConnection();
        session->ConnectionMade();
    }
    void TearDown() override
    {
        EXPECT_EQ(host.written.toStdString(), "") << "client bytes the test never checked";
        for (const QString& event : std::as_const(host.events)) {
            EXPECT_FALSE(event.startsWith(QStringLiteral("abort: ")) || event == QStringLiteral("drop"))
                << "a failure the test never checked: " << event.toStdString();
        }
        InWorkFolder::TearDown();
    }

    void S(const QByteArray& bytes) { session->ProcessReceivedText(bytes); }
    void C(const QByteArray& expected)
    {
        EXPECT_EQ(std::exchange(host.written, {}).toStdString(), expected.toStdString());
    }
    QStringList TakeEvents() { return std::exchange(host.events, {}); }
    QStringList Aborts() const { return host.events.filter(QStringLiteral("abort: ")); }

    // Greeting with capabilities, LOGIN, and the OK listing what the
    // server offers once signed in; INBOX is opened next (K2).
    void SignIn(const QByteArray& capabilities = "IMAP4rev1 UIDPLUS")
    {
        S("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n");
        C("K1 LOGIN \"alice\" \"secret\"\r\n");
        S("K1 OK [CAPABILITY " + capabilities + "] Logged in\r\n");
    }
    // The folder opened with these unseen UIDs found; the FETCH commands
    // they bring (and a LOGOUT sent with them) are the caller's to check.
    void OpenAndSearch(int tag, quint32 validity, const QByteArray& uids, const QByteArray& open = "EXAMINE")
    {
        const QByteArray t = "K" + QByteArray::number(tag);
        const QByteArray s = "K" + QByteArray::number(tag + 1);
        // The search goes with the command that opens the folder.
        C(t + " " + open + " \"INBOX\"\r\n" + s + " UID SEARCH UNSEEN UNDELETED\r\n");
        S("* 3 EXISTS\r\n* OK [UIDVALIDITY " + QByteArray::number(validity) + "] UIDs valid\r\n" + t
          + " OK [READ-ONLY] done\r\n");
        S("* SEARCH" + (uids.isEmpty() ? QByteArray() : " " + uids) + "\r\n" + s + " OK done\r\n");
    }

    static QByteArray FetchCommand(int tag, const QByteArray& set)
    {
        return "K" + QByteArray::number(tag) + " UID FETCH " + set
            + " (UID BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID)])\r\n";
    }
    // One message's answer to the FETCH.
    static QByteArray FetchReply(int number, quint32 uid, const QByteArray& messageId, const QByteArray& subject = "Hi")
    {
        const QByteArray header
            = "From: Ann <ann@example.org>\r\nSubject: " + subject + "\r\nMessage-ID: " + messageId + "\r\n\r\n";
        return "* " + QByteArray::number(number) + " FETCH (UID " + QByteArray::number(uid)
            + " BODY[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID)] {" + QByteArray::number(header.size())
            + "}\r\n" + header + ")\r\n";
    }

    static QStringList Ids(const TMailList& messages)
    {
        QStringList ids;
        for (const TMailInfo& message : messages)
            ids << message.MessageId;
        return ids;
    }

    // Tells a refused access token apart from any other failure.
    struct ImapHost : RecordingHost {
        void AccessTokenRefused(const QString& text) override { events << QStringLiteral("token refused: ") + text; }
    };

    ImapHost host;
    TAccount account {QStringLiteral("mail.example.org"), QStringLiteral("alice"), QStringLiteral("secret")};
    MailStore store;
    DeletionQueue deletes;
    std::unique_ptr<ImapSession> session;
};

} // namespace korvel::test
