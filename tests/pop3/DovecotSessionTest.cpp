// The session against a real Dovecot: what a real server sends for STAT,
// TOP and DELE is read as the transcripts promise.

#include "RecordingHost.h"

#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace korvel::test {
namespace {

using korvel::test::DovecotServer;
using korvel::test::MakeRawMessage;
using korvel::test::WaitUntil;

// Wires a session to a real socket, as the check cycle does.
class DovecotCheck : public InWorkFolder {
protected:
    // A failed ASSERT in here keeps the test body from running, though TearDown still runs. The
    // mailbox starts with messages 1 to 3, and no connection is made until RunCheck.
    void SetUp() override
    {
        InWorkFolder::SetUp();
        ASSERT_TRUE(server.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        // The body begins with a dot on purpose: POP3 sends such a line with a second dot in
        // front, and TOP n 1 asks for just that first body line. It must not be taken for the
        // single dot that ends the reply.
        for (int n = 1; n <= 3; ++n)
            ASSERT_FALSE(server.AddMessage(QStringLiteral("alice"),
                                           MakeRawMessage(QStringLiteral("Ann <ann@korvel.test>"),
                                                          QStringLiteral("alice@korvel.test"),
                                                          QStringLiteral("Subject %1").arg(n),
                                                          QStringLiteral("<%1@korvel.test>").arg(n),
                                                          QStringLiteral(".dotted first line\nsecond line")))
                             .isEmpty());
        ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();

        // The session never touches the socket itself. It is told of the connection and the
        // received bytes here, and answers through the host.
        QObject::connect(&socket, &QTcpSocket::connected, [this] { session.ConnectionMade(); });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { session.ProcessReceivedText(socket.readAll()); });
        // Also ends the wait when the server drops the connection by itself.
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { ended = true; });
        host.sendBytes = [this](const QByteArray& bytes) { socket.write(bytes); };
        host.onClose = [this] {
            socket.abort();
            ended = true;
            // The store takes over the results only after the server has acknowledged QUIT. A
            // check that broke off earlier therefore changes neither the seen keys nor the message
            // lists through this handler.
            if (session.SessionState() == Pop3Session::QuitAcknowledged)
                store.FinishMailCheck(host, account.MailServer, session.MessageCount(), deletes);
        };
    }

    void TearDown() override
    {
        // This is QObject::disconnect, which removes the signal connections; it does not close the
        // network connection. It has to come before abort, which may emit disconnected and would
        // run the lambdas during teardown, as would the socket's destructor, by which time members
        // declared after it are already gone.
        socket.disconnect();
        socket.abort();
        InWorkFolder::TearDown();
    }

    // One check, to its end; false when the check did not end in time.
    bool RunCheck()
    {
        ended = false;
        // An abort line left from an earlier check would end the wait below at once.
        host.events.clear();
        // The same session object serves every check, so its state must be reset before the new
        // connection can deliver a greeting.
        session.ResetForConnection();
        socket.connectToHost(QHostAddress::LocalHost, server.Port());
        // An aborted check counts as ended too, so true does not mean success; tests that need
        // success go on to assert QuitAcknowledged.
        return WaitUntil([this] { return ended || host.events.filter(QStringLiteral("abort: ")).size() > 0; });
    }

    QStringList Ids(const TMailList& messages) const
    {
        QStringList ids;
        for (const TMailInfo& message : messages)
            ids << message.MessageId;
        return ids;
    }

    // Records each command before sending it, so tests can compare host.written with what the
    // server was really sent.
    struct SocketHost : RecordingHost {
        // Has to be set before the first command, as SetUp does: calling an empty std::function
        // throws.
        std::function<void(const QByteArray&)> sendBytes;
        void SendString(const QByteArray& command) override
        {
            RecordingHost::SendString(command);
            sendBytes(command);
        }
    };

    DovecotServer server {0};
    QTcpSocket socket;
    bool ended = false;
    SocketHost host;
    // Tests may change this after the session is built, as the wrong-password test does, and the
    // session must use the changed value at the next check.
    TAccount account {QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret")};
    MailStore store;
    DeletionQueue deletes;
    // Declared last because it is built from the host, account, store and queue, which must exist
    // before it and outlive it.
    Pop3Session session {host, account, store, deletes};
};

TEST_F(DovecotCheck, FindsNewMailDeletesTheQueuedMessageAndThenFindsNothingNew)
{
    // With 1 already seen and 2 queued for deletion, only message 3 can be new.
    store.SeenIds = {QStringLiteral("<1@korvel.test>")};
    TMailInfo second;
    second.MessageId = QStringLiteral("<2@korvel.test>");
    second.Subject = QStringLiteral("Subject 2");
    second.From = QStringLiteral("Ann <ann@korvel.test>");
    deletes.QueueDelete(second);

    ASSERT_TRUE(RunCheck()) << host.events.join('\n').toStdString();
    ASSERT_EQ(session.SessionState(), Pop3Session::QuitAcknowledged) << host.events.join('\n').toStdString();
    // Deletion follows the last TOP, once all headers have been read, and uses the message's
    // number in the mailbox, not its id.
    EXPECT_TRUE(host.written.endsWith("TOP 3 1\r\nDELE 2\r\nQUIT\r\n"));
    // The deleted message is gone from the list at the end of the same check, and its key is not
    // stored either.
    EXPECT_EQ(Ids(store.AllMessages), (QStringList {"<1@korvel.test>", "<3@korvel.test>"}));
    EXPECT_EQ(Ids(store.NewMessages), QStringList {"<3@korvel.test>"});
    EXPECT_EQ(store.AllMessages[1].Subject, "Subject 3");
    EXPECT_EQ(store.AllMessages[1].SenderName, "Ann");
    EXPECT_EQ(store.SeenIds, (QStringList {"<1@korvel.test>", "<3@korvel.test>"}));
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
    EXPECT_EQ(DeletedLogLines().size(), 1);
    // POP3 removes marked messages only after QUIT, so the count is polled, not read once.
    EXPECT_TRUE(WaitUntil([this] { return server.MessageCount(QStringLiteral("alice")) == 2; }));

    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(session.SessionState(), Pop3Session::QuitAcknowledged);
    EXPECT_TRUE(host.events.contains(QStringLiteral("log: TotalNewMessages : 0")));
    EXPECT_EQ(store.NewMessageCount, 0);
}

TEST_F(DovecotCheck, WrongPasswordEndsTheCheckWithItsText)
{
    account.MailPassword = QStringLiteral("wrong");
    ASSERT_TRUE(RunCheck());
    EXPECT_TRUE(host.events.contains(QStringLiteral("abort: Password not recognized")))
        << host.events.join('\n').toStdString();
    // The login failed before any header could be read, so no half-filled check is left behind.
    EXPECT_TRUE(store.CheckMessages.isEmpty());
}

QByteArray Numbered(int n, const QString& messageId)
{
    return MakeRawMessage(QStringLiteral("Ann <ann@korvel.test>"), QStringLiteral("alice@korvel.test"),
                          QStringLiteral("Subject %1").arg(n), messageId, QStringLiteral("Body"));
}

TEST_F(DovecotCheck, QueuedMessagesAreDeletedInQueueOrderLoggedAndNotListedAgain)
{
    server.AddMessage(QStringLiteral("alice"), Numbered(4, QStringLiteral("<4@korvel.test>")));
    server.AddMessage(QStringLiteral("alice"), Numbered(5, QStringLiteral("<5@korvel.test>")));
    // Queued as 5, then 2, to show that the queue's order decides and not the mailbox's. DELE 2
    // remains correct after DELE 5 because POP3 does not renumber messages within a session.
    for (const int n : {5, 2})
        deletes.QueueDelete(QStringLiteral("<%1@korvel.test>").arg(n), QStringLiteral("Subject %1").arg(n),
                            QStringLiteral("Ann <ann@korvel.test>"));

    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(session.SessionState(), Pop3Session::QuitAcknowledged) << host.events.join('\n').toStdString();
    EXPECT_TRUE(host.written.endsWith("TOP 5 1\r\nDELE 5\r\nDELE 2\r\nQUIT\r\n")) << host.written.toStdString();
    EXPECT_TRUE(WaitUntil([this] { return server.MessageCount(QStringLiteral("alice")) == 3; }));
    EXPECT_EQ(DeletedLogLines(), (QStringList {"From : Ann <ann@korvel.test>, Subject : Subject 5, 03/09/24",
                                               "From : Ann <ann@korvel.test>, Subject : Subject 2, 03/09/24"}));
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
    // What the next summary lists.
    EXPECT_EQ(Ids(store.AllMessages), (QStringList {"<1@korvel.test>", "<3@korvel.test>", "<4@korvel.test>"}));

    // RunCheck clears the events but not the written commands, so the DELE lines of the first
    // check would still be found below.
    host.written.clear();
    ASSERT_TRUE(RunCheck());
    EXPECT_FALSE(host.written.contains("DELE"));
    EXPECT_EQ(Ids(store.AllMessages), (QStringList {"<1@korvel.test>", "<3@korvel.test>", "<4@korvel.test>"}));
    EXPECT_EQ(DeletedLogLines().size(), 2);
}

TEST_F(DovecotCheck, AQueuedMessageRemovedByAnotherProgramIsLoggedAtEveryCheck)
{
    const QString name = server.AddMessage(QStringLiteral("alice"), Numbered(4, QStringLiteral("<4@korvel.test>")));
    deletes.QueueDelete(QStringLiteral("<4@korvel.test>"), QStringLiteral("Subject 4"),
                        QStringLiteral("Ann <ann@korvel.test>"));
    // The message leaves before any check has run, so only the queue knows of it.
    ASSERT_TRUE(server.RemoveMessage(QStringLiteral("alice"), name));

    // Each failed deletion logs two lines. The date follows the subject with nothing between them:
    // "Subject 4" and "03/09/24" give "Subject 403/09/24".
    const QStringList notDeleted {"Message Not Delete", "From :Ann <ann@korvel.test>, Subject :Subject 403/09/24"};
    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(session.SessionState(), Pop3Session::QuitAcknowledged);
    EXPECT_EQ(DeletedLogLines(), notDeleted);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(DeletedLogLines(), notDeleted + notDeleted);
    EXPECT_FALSE(host.written.contains("DELE"));
    // The entry stays queued when its message is not found, which is why the second check logs the
    // same two lines again.
    EXPECT_EQ(deletes.PendingDeletes().size(), 1);
    EXPECT_EQ(server.MessageCount(QStringLiteral("alice")), 3);
}

TEST_F(DovecotCheck, OfTwoMessagesWithoutIdOnlyTheOneChosenLeavesTheServer)
{
    server.AddMessage(QStringLiteral("alice"), Numbered(4, QString()));
    server.AddMessage(QStringLiteral("alice"), Numbered(5, QString()));
    // The three ordinary messages are marked as seen, so the 2 new ones counted below are exactly
    // those without an id.
    store.SeenIds = {QStringLiteral("<1@korvel.test>"), QStringLiteral("<2@korvel.test>"),
                     QStringLiteral("<3@korvel.test>")};
    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(session.SessionState(), Pop3Session::QuitAcknowledged);
    EXPECT_EQ(store.NewMessageCount, 2) << "each message without id is new mail of its own";
    ASSERT_EQ(store.AllMessages.size(), 5);
    deletes.QueueDelete(store.AllMessages[3]); // the first one without id, as the window queues it

    ASSERT_TRUE(RunCheck());
    // Index 3 of the list is message 4 on the server. Both messages without an id share sender and
    // recipient, so the match has to rest on more than those.
    EXPECT_TRUE(host.written.endsWith("DELE 4\r\nQUIT\r\n")) << host.written.toStdString();
    EXPECT_EQ(store.NewMessageCount, 0);
    // This check lists the mailbox as the server holds it after the deletion; message 5 must still
    // be there.
    ASSERT_TRUE(RunCheck());
    QStringList subjects;
    for (const TMailInfo& message : store.AllMessages)
        subjects << message.Subject;
    EXPECT_EQ(subjects, (QStringList {"Subject 1", "Subject 2", "Subject 3", "Subject 5"}));
    EXPECT_EQ(server.MessageCount(QStringLiteral("alice")), 4);
}

} // namespace
} // namespace korvel::test
