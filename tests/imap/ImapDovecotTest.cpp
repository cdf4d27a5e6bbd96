// The IMAP session against a real Dovecot over a real socket, as the check
// cycle drives it: STARTTLS and LOGIN, AUTHENTICATE PLAIN, a large mailbox
// read in a few commands, mail read elsewhere, a chosen deletion that
// removes nothing else; and the IDLE watcher over STARTTLS and TLS hearing
// a delivery.

#include "tests/pop3/RecordingHost.h"

#include "imap/ImapIdleWatcher.h"
#include "imap/ImapSession.h"
#include "net/TTCPTalkingSocket.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WaitUntil.h"

#include "tests/support/OAuthTestServerProcess.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QUrlQuery>

namespace korvel::test {
namespace {

// An access token from the tests' provider, got the way a browser and
// Korvel's sign-in get one (authorization code with PKCE); empty on failure.
QString IssueAccessToken(const OAuthTestServerProcess& provider, const QString& clientId)
{
    // 21 characters three times make 63, within the 43 to 128 that PKCE allows.
    const QByteArray verifier = QByteArray("korvel-test-verifier-").repeated(3);
    // The S256 challenge is the SHA-256 of the verifier in URL-safe base64 without padding: 32
    // bytes become 43 characters. With padding or the ordinary alphabet the provider's comparison
    // could fail.
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Nothing needs to listen here, as the redirect is not followed. The token request has to
    // repeat the same address.
    const QString redirect = QStringLiteral("http://127.0.0.1:9/callback");
    QUrl authorize(provider.Url(QStringLiteral("/authorize")));
    authorize.setQuery(QUrlQuery {{"client_id", clientId},
                                  {"response_type", "code"},
                                  {"redirect_uri", redirect},
                                  {"code_challenge", QString::fromLatin1(challenge)},
                                  {"code_challenge_method", "S256"},
                                  {"state", "s"}});
    // Declared before the replies, so that they are destroyed first: the manager is their parent
    // and would otherwise delete them too.
    QNetworkAccessManager network;
    // The result of the wait is not looked at. A reply that failed or took too long yields no code
    // or token, and so the empty string the caller tests for.
    const auto finish = [](QNetworkReply* reply) {
        QPointer<QNetworkReply> watched(reply);
        WaitUntil([&watched] { return !watched || watched->isFinished(); });
    };
    QNetworkRequest request(authorize);
    // The code is in the Location header of the redirect itself, so the redirect must not be
    // followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> sent(network.get(request));
    finish(sent.get());
    const QString code = QUrlQuery(QUrl(sent->header(QNetworkRequest::LocationHeader).toUrl())).queryItemValue("code");
    QNetworkRequest tokenRequest {QUrl(provider.Url(QStringLiteral("/token")))};
    tokenRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QUrlQuery form {{"grant_type", "authorization_code"},
                          {"code", code},
                          {"redirect_uri", redirect},
                          {"client_id", clientId},
                          {"code_verifier", QString::fromLatin1(verifier)}};
    std::unique_ptr<QNetworkReply> token(network.post(tokenRequest, form.toString(QUrl::FullyEncoded).toUtf8()));
    finish(token.get());
    // Anything missing on the way, be it unreadable JSON, no object or no such field, ends as an
    // empty string and not as an error.
    return QJsonDocument::fromJson(token->readAll()).object().value("access_token").toString();
}

// Ties a real socket to the session through callbacks: received bytes go from the socket to the
// session, and its commands go through SocketHost back to the socket. A test fills the mailbox,
// starts the server, takes over its port and calls RunCheck as often as it needs. Store and
// deletion queue live through these checks, so each check builds on what the last one left.
class ImapDovecotCheck : public InWorkFolder {
protected:
    void SetUp() override
    {
        InWorkFolder::SetUp();
        // Skipping returns from SetUp at once, and the test body does not run either, so nothing
        // below needs Dovecot to be present.
        if (!DovecotServer::HasImap())
            GTEST_SKIP() << "Dovecot's IMAP (package dovecot-imapd) is not installed";
        ASSERT_TRUE(server.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        socket.OnConnect = [this](TTCPTalkingSocket*) { session.ConnectionMade(); };
        // Recorded as an abort, which is one of the things RunCheck waits for. Without it a
        // refused connection would be noticed only when the wait runs out.
        socket.OnFailConnect = [this](TTCPTalkingSocket*) { host.AbortCheck(QStringLiteral("connect failed")); };
        socket.OnReadRequest = [this](TTCPTalkingSocket*) {
            QByteArray received;
            if (socket.ReceiveString(received, 1 << 20))
                session.ProcessReceivedText(received);
        };
        // The server closing the connection ends the wait as well, but does not finish the mail
        // check: that is left to host.onClose.
        socket.OnClose = [this](TTCPTalkingSocket*) { ended = true; };
        // The second half of STARTTLS: the session asks through host.startTls, the socket
        // negotiates, and the session goes on only from here.
        socket.OnSecure = [this](TTCPTalkingSocket*) { session.SecureConnectionMade(); };
        socket.OnSecureFail = [this](TTCPTalkingSocket*) { host.AbortCheck(socket.SecureFailureText()); };
        host.sendBytes = [this](const QByteArray& bytes) { socket.SendString(bytes); };
        host.startTls = [this] { socket.StartTls(QStringLiteral("127.0.0.1")); };
        // The session's own request to close. Only a complete session reaches FinishMailCheck, so
        // a check broken off halfway leaves the store's lists and seen keys alone.
        host.onClose = [this] {
            socket.Close();
            ended = true;
            if (session.SessionComplete())
                store.FinishMailCheck(host, account.MailServer, session.MessageCount(), deletes);
        };
    }

    void AddMessages(int first, int last)
    {
        // Both ends are included. Subject, Message-Id and body all come from the number, so a test
        // can tell messages apart by it. A failed ASSERT leaves only this function, so a caller
        // that must stop wraps the call in ASSERT_NO_FATAL_FAILURE.
        for (int n = first; n <= last; ++n)
            ASSERT_FALSE(
                server
                    .AddMessage(QStringLiteral("alice"),
                                MakeRawMessage(QStringLiteral("Ann <ann@korvel.test>"),
                                               QStringLiteral("alice@korvel.test"), QStringLiteral("Subject %1").arg(n),
                                               QStringLiteral("<%1@korvel.test>").arg(n),
                                               QStringLiteral("body %1").arg(n)))
                    .isEmpty());
    }

    // One check to its end: true when the server acknowledged LOGOUT.
    // Messages 1 to 3 read by a first check, and message 2 chosen for deletion.
    void ChooseTheSecondOfThree()
    {
        AddMessages(1, 3);
        ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();
        account.MailPort = server.ImapPort();
        ASSERT_TRUE(RunCheck()) << Events().toStdString();
        ASSERT_EQ(store.AllMessages.size(), 3);
        // The record is queued as the check stored it, with the server's real UIDVALIDITY and UID
        // in its key, which the next check has to find again.
        deletes.QueueDelete(store.AllMessages[1]);
    }

    bool RunCheck()
    {
        // What the last check left must go first: an old abort among the events would end the wait
        // at once, and old bytes in host.written would be counted by CommandsStarting.
        ended = false;
        host.events.clear();
        host.written.clear();
        session.ResetForConnection();
        if (!socket.Connect(server.Host(), account.MailPort))
            return false;
        // A refused token needs its own condition, because SocketHost only records it and neither
        // closes nor aborts.
        WaitUntil([this] {
            return ended || !host.events.filter(QStringLiteral("abort: ")).isEmpty()
                || !host.events.filter(QStringLiteral("token refused: ")).isEmpty();
        });
        // After an abort, a refused token or a wait that ran out the socket may still be open, and
        // the next check connects it again. In those cases the session is not complete, so the
        // result is false.
        socket.Close();
        return session.SessionComplete();
    }
    QString Events() const { return host.events.join(u'\n'); }
    // Another client flags alice's INBOX message of this Message-Id.
    void AddFlag(const QString& flag, const QString& messageId)
    {
        QProcess doveadm;
        // Works on the server's mailbox directly, with the test server's own configuration, so the
        // change does not pass through the session under test.
        doveadm.start(QStringLiteral("doveadm"),
                      {"-c", server.Folder() + "/dovecot.conf", "flags", "add", "-u", "alice", flag, "mailbox", "INBOX",
                       "HEADER", "Message-ID", messageId});
        ASSERT_TRUE(doveadm.waitForFinished(kGenerousWaitMs));
        ASSERT_EQ(doveadm.exitCode(), 0) << doveadm.readAllStandardError().toStdString();
    }

    // Keeps the order of the list, so comparing the result checks the order as well.
    static QStringList Ids(const TMailList& messages)
    {
        QStringList ids;
        for (const TMailInfo& message : messages)
            ids << message.MessageId;
        return ids;
    }
    // The tagged commands the client sent in the last check that start so.
    qsizetype CommandsStarting(const QByteArray& start) const
    {
        // The text is compared from just after the tag: "K6 UID EXPUNGE 2" counts for "UID
        // EXPUNGE" but not for "EXPUNGE". An empty start counts every tagged command. A line
        // without a blank, such as the base64 answer in a sign-in, is not counted.
        qsizetype count = 0;
        for (const QByteArray& line : host.written.split('\n')) {
            const qsizetype blank = line.indexOf(' ');
            if (line.startsWith('K') && blank > 0 && line.mid(blank + 1).startsWith(start))
                ++count;
        }
        return count;
    }

    // Records like the host of the dialogue tests and then really sends, so a test can check both
    // the commands and their effect on the server. SetUp must have set both functions before the
    // session uses them, as calling an empty one throws.
    struct SocketHost : RecordingHost {
        std::function<void(const QByteArray&)> sendBytes;
        std::function<void()> startTls;
        void SendString(const QByteArray& command) override
        {
            RecordingHost::SendString(command);
            sendBytes(command);
        }
        void StartTls() override
        {
            RecordingHost::StartTls();
            startTls();
        }
        void AccessTokenRefused(const QString& text) override { events << QStringLiteral("token refused: ") + text; }
    };

    DovecotServer server {0};
    TTCPTalkingSocket socket;
    bool ended = false;
    SocketHost host;
    TAccount account {QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret")};
    MailStore store;
    DeletionQueue deletes;
    // Declared last because it is built from the four members before it. Tests change the account
    // after this point, and the next check goes by the new values.
    ImapSession session {host, account, store, deletes};
};

TEST_F(ImapDovecotCheck, LogsInAfterStartTlsMarksNothingReadAndDropsMailReadElsewhere)
{
    TestCertificates& certificates = TestCertificates::ForThisProgram();
    ASSERT_TRUE(certificates.Made()) << certificates.ErrorText().toStdString();
    const auto pair = certificates.Server(TestCertificates::Good);
    // TLS has to be set up before the server starts, and the ports are asked for after it has.
    server.UseTls(pair.certificate, pair.key);
    AddMessages(1, 3);
    ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();
    account.MailSecurity = TPopSecurity::Stls;
    account.MailPort = server.ImapPort();

    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    EXPECT_EQ(Ids(store.NewMessages), (QStringList {"<1@korvel.test>", "<2@korvel.test>", "<3@korvel.test>"}));
    EXPECT_EQ(store.AllMessages[1].Subject, "Subject 2");
    EXPECT_TRUE(server.Log().contains("imap-login: Info: Login: user=<alice>, method=PLAIN"))
        << server.Log().toStdString();
    EXPECT_TRUE(server.Log().contains("TLS"));

    // EXAMINE and BODY.PEEK left every message unseen: all three are
    // listed again, none is new.
    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    EXPECT_EQ(store.AllMessages.size(), 3);
    EXPECT_TRUE(store.NewMessages.isEmpty());

    // Another client reads message 2.
    AddFlag(QStringLiteral("\\Seen"), QStringLiteral("<2@korvel.test>"));
    // The search asks for unseen messages only, so message 2 is missing from the answer and leaves
    // both the list and the seen keys.
    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    EXPECT_EQ(Ids(store.AllMessages), (QStringList {"<1@korvel.test>", "<3@korvel.test>"}));
    EXPECT_EQ(store.SeenIds.size(), 2);
}

TEST_F(ImapDovecotCheck, TheWatcherIdlesOverStartTlsOrTlsAndHearsADelivery)
{
    TestCertificates& certificates = TestCertificates::ForThisProgram();
    ASSERT_TRUE(certificates.Made()) << certificates.ErrorText().toStdString();
    const auto pair = certificates.Server(TestCertificates::Good);
    server.UseTls(pair.certificate, pair.key);
    ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();
    // The first port starts in plain text and is upgraded by STARTTLS, the second speaks TLS from
    // the first byte.
    const std::pair<TPopSecurity, quint16> cases[] = {
        {TPopSecurity::Stls, server.ImapPort()},
        {TPopSecurity::SslTls, server.ImapTlsPort()},
    };
    // Counts on across both passes, so the second one delivers message 2 and not another copy of
    // message 1.
    int delivered = 0;
    for (const auto& [security, port] : cases) {
        SCOPED_TRACE(int(security));
        account.MailSecurity = security;
        account.MailPort = port;
        ImapIdleWatcher watcher(account, QStringLiteral("INBOX"));
        int changes = 0;
        QObject::connect(&watcher, &ImapIdleWatcher::FolderChanged, [&changes] { ++changes; });
        watcher.Start();
        // The delivery must wait for IDLE: a message that arrived earlier would already be in the
        // folder when it is opened, and no change might be announced.
        ASSERT_TRUE(WaitUntil([&] { return watcher.CurrentPhase() == ImapIdleWatcher::Phase::Idling; }))
            << server.Log().toStdString();
        ++delivered;
        ASSERT_NO_FATAL_FAILURE(AddMessages(delivered, delivered));
        // More than one change is accepted, since a server may announce one delivery in several
        // steps.
        EXPECT_TRUE(WaitUntil([&] { return changes > 0; })) << server.Log().toStdString();
        watcher.Stop();
    }
    int logins = 0;
    for (const QByteArray& line : server.Log().split('\n')) {
        if (!line.contains("imap-login: Info: Login: user=<alice>, method=PLAIN"))
            continue;
        ++logins;
        EXPECT_TRUE(line.contains("TLS")) << line.toStdString();
    }
    // One login for each pass: the watcher neither signed in twice nor signed in outside TLS.
    EXPECT_EQ(logins, 2) << server.Log().toStdString();
}

TEST_F(ImapDovecotCheck, SignsInWithAuthenticatePlainAndTellsAWrongPassword)
{
    AddMessages(1, 1);
    ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();
    account.SignIn = TSignIn::Plain;
    account.MailPort = server.ImapPort();
    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    EXPECT_EQ(CommandsStarting("AUTHENTICATE PLAIN"), 1);
    EXPECT_EQ(store.AllMessages.size(), 1);

    // Same server and same session object: only the password differs from the check that just
    // succeeded.
    account.MailPassword = QStringLiteral("wrong");
    EXPECT_FALSE(RunCheck());
    // The whole list is compared, so there must be exactly one abort, and it must carry the
    // server's own words.
    EXPECT_EQ(host.events.filter(QStringLiteral("abort: ")),
              QStringList {"abort: NO [AUTHENTICATIONFAILED] Authentication failed."});
}

TEST_F(ImapDovecotCheck, SignsInWithAnOAuth2TokenAndHandsARefusedOneToTheHost)
{
    OAuthTestServerProcess provider(QStringLiteral("korvel-test"), QStringLiteral("alice"));
    ASSERT_TRUE(provider.Start()) << provider.ErrorText().toStdString();
    // Dovecot asks the provider whether a token is valid, so the provider has to be running and
    // its address known before the server starts.
    server.UseOAuth2(provider.Url(QStringLiteral("/introspect")));
    AddMessages(1, 1);
    ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();
    account.SignIn = TSignIn::OAuth2;
    account.MailPort = server.ImapPort();
    account.AccessToken = IssueAccessToken(provider, QStringLiteral("korvel-test"));
    ASSERT_FALSE(account.AccessToken.isEmpty());

    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    EXPECT_EQ(CommandsStarting("AUTHENTICATE XOAUTH2"), 1);
    EXPECT_EQ(store.AllMessages.size(), 1);
    EXPECT_TRUE(server.Log().contains("method=XOAUTH2")) << server.Log().toStdString();

    // The provider never issued this one, so its introspection cannot confirm it.
    account.AccessToken = QStringLiteral("at-not-issued");
    EXPECT_FALSE(RunCheck());
    // Reported through AccessTokenRefused and not as an ordinary abort, so the host can tell a
    // refused token from other failures.
    EXPECT_EQ(host.events.filter(QStringLiteral("token refused: ")).size(), 1) << Events().toStdString();
}

TEST_F(ImapDovecotCheck, TenThousandUnseenMessagesComeInOneFetchCommand)
{
    AddMessages(1, 10000);
    ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();
    account.MailPort = server.ImapPort();
    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    EXPECT_EQ(store.AllMessages.size(), 10000);
    EXPECT_EQ(store.AllMessages.last().Subject, "Subject 10000");
    // Neighbouring UIDs fold into a range, as in the set 4:5,9, so even ten thousand of them fit
    // into one short command.
    EXPECT_EQ(CommandsStarting("UID FETCH"), 1);
    // LOGIN, CAPABILITY (when the OK lists none), EXAMINE, SEARCH, FETCH, LOGOUT.
    EXPECT_LE(CommandsStarting(""), 6);
}

TEST_F(ImapDovecotCheck, DeletingOneChosenMessageLeavesTheOthers)
{
    ASSERT_NO_FATAL_FAILURE(ChooseTheSecondOfThree());

    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    // A queued deletion makes this check open the folder read-write. The counts cover this check
    // alone, because RunCheck clears the bytes of the one before.
    EXPECT_EQ(CommandsStarting("SELECT"), 1);
    EXPECT_EQ(CommandsStarting("UID EXPUNGE"), 1);
    EXPECT_EQ(Ids(store.AllMessages), (QStringList {"<1@korvel.test>", "<3@korvel.test>"}));
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
    // Asked of the server itself: the message is gone from the mailbox, not just from the store's
    // list.
    EXPECT_EQ(server.MessageCount(QStringLiteral("alice")), 2);

    // Nothing queued: read-only again, and the two are all there is.
    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    EXPECT_EQ(CommandsStarting("EXAMINE"), 1);
    EXPECT_EQ(store.AllMessages.size(), 2);
}

// UID EXPUNGE removes the chosen message only: one that another client
// flagged \Deleted and left for its own expunge stays in the folder.
TEST_F(ImapDovecotCheck, ADeletionLeavesAMessageAnotherClientFlaggedDeleted)
{
    ASSERT_NO_FATAL_FAILURE(ChooseTheSecondOfThree());
    AddFlag(QStringLiteral("\\Deleted"), QStringLiteral("<3@korvel.test>"));

    ASSERT_TRUE(RunCheck()) << Events().toStdString();
    EXPECT_EQ(CommandsStarting("UID EXPUNGE"), 1);
    // A plain EXPUNGE would also have removed message 3. UID EXPUNGE does not count here, as its
    // text after the tag starts with UID.
    EXPECT_EQ(CommandsStarting("EXPUNGE"), 0);
    // Message 3 is missing from the list because the search leaves out messages flagged as
    // deleted, yet the server still holds it: messages 1 and 3 make the two counted next.
    EXPECT_EQ(Ids(store.AllMessages), QStringList {"<1@korvel.test>"});
    EXPECT_EQ(server.MessageCount(QStringLiteral("alice")), 2);
    EXPECT_EQ(DeletedLogLines().size(), 1);
}

} // namespace
} // namespace korvel::test
