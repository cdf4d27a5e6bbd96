#pragma once
// A real Dovecot POP3 (and IMAP) server on 127.0.0.1 for the tests, in a fresh folder
// of its own (configuration, users, Maildirs, runtime sockets, log), so
// servers of several tests never meet and no state survives a run.
//
// It needs root (Dovecot drops to the mail user 65534) and the dovecot
// binary (package dovecot-pop3d). Port 110 is meant for tests that run in a
// private network namespace (korvel_add_test ... NETNS); port 0 picks a free
// port, for tests that run on the machine's own loopback.
//
//     DovecotServer server;                 // port 110
//     server.AddUser("alice", "secret");
//     server.AddMessage("alice", MakeRawMessage(...));
//     ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();
//
// With UseTls (before Start) it runs with "ssl = required": STLS on Port(),
// TLS from the first byte on TlsPort(), and every login in its log.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class QDeadlineTimer;
class QProcess;

namespace korvel::test {

class TempFolder;

class DovecotServer {
public:
    // The uid and gid that own the mail and that Dovecot's mail processes run as.
    static constexpr unsigned kMailOwner = 65534;

    explicit DovecotServer(quint16 port = 110);
    // Stops the server and removes its folder.
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // Adds a mailbox user (an empty Maildir). Before or after Start: Dovecot
    // re-reads its user file when it changes. A name or password with ':',
    // a line end or (name only) '/' is refused: the user file could not hold it.
    bool AddUser(const QString& name, const QString& password);

    // Serves TLS with this certificate and key (PEM files). Before Start.
    void UseTls(const QString& certificateFile, const QString& keyFile);
    // With UseTls: a client that names serverName by SNI gets this
    // certificate instead (a local_name block). Before Start.
    void UseTlsFor(const QString& serverName, const QString& certificateFile, const QString& keyFile);
    // Takes OAuth2 bearer tokens (SASL XOAUTH2 and OAUTHBEARER) besides the
    // users' passwords, asking this introspection URL whether a token is
    // active and whose it is. Before Start.
    void UseOAuth2(const QString& introspectionUrl) { introspectionUrl_ = introspectionUrl; }
    // The port of TLS from the first byte: 995, or a free one for port 0
    // (known after Start); 0 without UseTls.
    quint16 TlsPort() const { return tlsPort_; }

    // Where the package dovecot-imapd is installed, the server speaks IMAP
    // too: on 143 (993 with TLS from the first byte), or free ports for
    // port 0; 0 without IMAP (known after Start). With UseTls, port 143
    // offers STARTTLS and a login needs TLS.
    static bool HasImap();
    quint16 ImapPort() const { return imapPort_; }
    quint16 ImapTlsPort() const { return imapTlsPort_; }

    // Starts Dovecot and returns once it greets on its port (generous limit).
    // On failure returns false and ErrorText() says why, with the server's log.
    bool Start();
    // SIGTERM, then waits for Dovecot to end. Safe to call when not running.
    void Stop();
    bool IsRunning() const;
    // Stops every Dovecot process (SIGSTOP) and lets them go on (SIGCONT):
    // a connection made meanwhile is accepted by the system but hears
    // nothing, as with a server that hangs. Stop thaws first.
    bool Freeze();
    void Thaw();

    // The port Dovecot listens on (the chosen one when constructed with 0,
    // known after Start).
    quint16 Port() const;
    QString Host() const { return QStringLiteral("127.0.0.1"); }

    // Delivers a message the Maildir way: written into tmp/, renamed into
    // new/. Returns the message's file name, its handle for RemoveMessage, or
    // an empty string on failure (ErrorText() says why). Messages keep the
    // order they were added in: the first added is POP3 message 1.
    QString AddMessage(const QString& user, const QByteArray& rawMessage);
    // Removes one message by the name AddMessage returned (Dovecot may have
    // moved it to cur/ and added flags). False when it is not there.
    bool RemoveMessage(const QString& user, const QString& messageName);
    // Empties the user's mailbox (new/ and cur/).
    bool RemoveAllMessages(const QString& user);
    // Messages in the user's Maildir now (cur/ + new/); -1 for an unknown user.
    int MessageCount(const QString& user) const;

    // The server's folder, and what Dovecot wrote to its log so far.
    QString Folder() const;
    QByteArray Log() const;
    QString ErrorText() const;

private:
    QString MaildirPath(const QString& user) const;
    bool WriteUsersFile();
    bool WriteConfig();
    bool MakeMaildir(const QString& user);
    bool StartOnce();
    bool WaitForGreeting();
    bool WaitForImapGreeting(const QDeadlineTimer& deadline);
    bool Fail(const QString& text);
    // The master and every process below it.
    QList<qint64> ProcessTree() const;
    void SignalAll(int signal);

    quint16 requestedPort_;
    quint16 port_ = 0;
    quint16 tlsPort_ = 0;
    quint16 imapPort_ = 0;
    quint16 imapTlsPort_ = 0;
    QString tlsCertificate_;
    QString tlsKey_;
    QString tlsNames_; // the local_name blocks
    QString introspectionUrl_;
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<QProcess> process_;
    QMap<QString, QString> passwords_;
    int messageSequence_ = 0;
    qint64 folderCreatedAt_ = 0;
    QString error_;
    bool frozen_ = false;
};

} // namespace korvel::test
