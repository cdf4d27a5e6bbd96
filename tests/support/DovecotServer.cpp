/*
 * Runs a private Dovecot for tests, with its configuration, users, mail and log in one temporary
 * folder. Certificates and users are collected first; Start then checks the preconditions, picks
 * ports, writes the configuration and waits until a client is really greeted. Messages are put
 * into and taken out of the Maildir folders directly, without going through the server. The
 * failing steps of setup, start and delivery leave their reason in error_. Freeze and Thaw suspend
 * and resume the whole process tree, and Stop, which the destructor also calls, undoes a freeze
 * before ending the server.
 */
#include "tests/support/DovecotServer.h"

#include "tests/support/TempFolder.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace korvel::test {

namespace {

// Applies to launching the process and again, as one shared deadline, to the POP3 and IMAP
// greetings of that attempt.
constexpr int kStartLimitMs = 60000;
constexpr int kStopLimitMs = 60000;
// Port 0 asks for a free port; another program may take it between our
// look and Dovecot's bind, so that case tries again with another.
constexpr int kFreePortAttempts = 5;

// Everything the tests need and nothing else. Notes on the less obvious
// lines: the anvil penalty and auth_failure_delay would slow the next login
// after a wrong password by seconds; base_dir lives in the fresh folder so no
// stale anvil socket brings the penalty back.
constexpr const char* kConfigTemplate = R"(protocols = pop3@IMAP@
listen = 127.0.0.1
base_dir = @D@/run
state_dir = @D@/state
instance_name = korvel-test
log_path = @D@/dovecot.log
@SSL@
disable_plaintext_auth = no
auth_mechanisms = plain login@MECHANISMS@
mail_location = maildir:@D@/mail/%u/Maildir
first_valid_uid = 1000
pop3_uidl_format = %08Xu%08Xv
auth_failure_delay = 0
@OAUTH2PASSDB@passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u @D@/users
}
userdb {
  driver = passwd-file
  args = username_format=%u @D@/users
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = @PORT@
  }
  inet_listener pop3s {
    port = @TLSPORT@
@TLSLISTENER@
  }
}
@IMAPSERVICE@service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
)";

bool ChownTo(const QString& path, unsigned owner)
{
    // The same number serves as user and group id.
    return ::chown(QFile::encodeName(path).constData(), owner, owner) == 0;
}

bool HasUnsafeCharacter(const QString& text, bool forbidSlash)
{
    // Colons separate the fields of the users file and line breaks end its entries. A user name
    // also becomes a folder name, so there a slash, an empty text, "." and ".." are refused as
    // well; a password may be empty or hold a slash.
    return text.contains(':') || text.contains('\n') || text.contains('\r')
        || (forbidSlash && (text.contains('/') || text.isEmpty() || text == "." || text == ".."));
}

QString DovecotProgram()
{
    // The sbin folders are often not in an ordinary user's PATH, so they are searched by name
    // before PATH is.
    const QString inSbin = QStandardPaths::findExecutable("dovecot", {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    return inSbin.isEmpty() ? QStandardPaths::findExecutable("dovecot") : inSbin;
}

quint16 PickFreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The probe closes on return, which frees the port for Dovecot to bind. A result of 0 means
    // that no port could be had.
    return probe.serverPort();
}

QStringList MessageFiles(const QString& maildir)
{
    QStringList files;
    // A delivered message lies in new/ until the server moves it to cur/, so both are needed.
    // Files in tmp/ are still being written and do not count.
    for (const char* sub : {"new", "cur"}) {
        const QDir dir(maildir + "/" + sub);
        for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot))
            files << dir.filePath(name);
    }
    return files;
}

} // namespace

DovecotServer::DovecotServer(quint16 port)
    : requestedPort_(port), port_(port), folder_(std::make_unique<TempFolder>())
{
    // Taken once, so that every message name carries the same time and the order rests on the
    // sequence number alone.
    folderCreatedAt_ = QDateTime::currentSecsSinceEpoch();
}

DovecotServer::~DovecotServer()
{
    Stop();
}

quint16 DovecotServer::Port() const
{
    return port_;
}

QString DovecotServer::Folder() const
{
    return folder_->Path();
}

QString DovecotServer::ErrorText() const
{
    return error_;
}

QByteArray DovecotServer::Log() const
{
    return folder_->ReadFile("dovecot.log");
}

bool DovecotServer::Fail(const QString& text)
{
    error_ = text;
    return false;
}

QString DovecotServer::MaildirPath(const QString& user) const
{
    return folder_->FilePath("mail/" + user + "/Maildir");
}

void DovecotServer::UseTls(const QString& certificateFile, const QString& keyFile)
{
    tlsCertificate_ = certificateFile;
    tlsKey_ = keyFile;
}

void DovecotServer::UseTlsFor(const QString& serverName, const QString& certificateFile, const QString& keyFile)
{
    // The "<" makes Dovecot take the setting's value from the named file. Blocks add up over
    // calls, but WriteConfig uses them only when UseTls has given a default certificate.
    tlsNames_ += QString("local_name %1 {\n  ssl_cert = <%2\n  ssl_key = <%3\n}\n").arg(serverName, certificateFile, keyFile);
}

bool DovecotServer::AddUser(const QString& name, const QString& password)
{
    if (HasUnsafeCharacter(name, true) || HasUnsafeCharacter(password, false))
        return Fail("DovecotServer: user name or password cannot be stored: " + name);
    if (!folder_->IsValid())
        return Fail(folder_->ErrorText());
    // Adding a name again replaces its password and keeps its mail.
    passwords_[name] = password;
    return MakeMaildir(name) && WriteUsersFile();
}

bool DovecotServer::MakeMaildir(const QString& user)
{
    const QString maildir = MaildirPath(user);
    for (const char* sub : {"cur", "new", "tmp"}) {
        if (!QDir().mkpath(maildir + "/" + sub))
            return Fail("DovecotServer: cannot make " + maildir + "/" + sub);
    }
    // Dovecot's mail process runs as the mail owner and writes beside the
    // messages (its uid list), so it must own the whole tree.
    const QString home = folder_->FilePath("mail/" + user);
    // Each level is listed because chown changes just the one path it is given, and mkpath leaves
    // new folders with the user running the test.
    for (const QString& path : {folder_->FilePath("mail"), home, maildir, maildir + "/cur",
                                maildir + "/new", maildir + "/tmp"}) {
        if (!ChownTo(path, kMailOwner))
            return Fail("DovecotServer: cannot give " + path + " to uid 65534 (needs root)");
    }
    return true;
}

// Rewrites the whole file from passwords_. User "ann" with password "pw" gives
// "ann:{PLAIN}pw:65534:65534::" followed by her home folder; the empty field is the unused comment
// field of the passwd format.
bool DovecotServer::WriteUsersFile()
{
    QByteArray lines;
    for (auto it = passwords_.cbegin(); it != passwords_.cend(); ++it) {
        const QString home = folder_->FilePath("mail/" + it.key());
        lines += QString("%1:{PLAIN}%2:%3:%3::%4\n")
                     .arg(it.key(), it.value())
                     .arg(kMailOwner)
                     .arg(home)
                     .toUtf8();
    }
    if (!folder_->WriteFile("users", lines))
        return Fail("DovecotServer: cannot write the user file");
    // Dovecot's auth process reads it as its own unprivileged user.
    QFile::setPermissions(folder_->FilePath("users"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// Fills the template from the present settings. StartOnce calls it at each attempt, because the
// ports may differ from the last one.
bool DovecotServer::WriteConfig()
{
    QString config = QString::fromLatin1(kConfigTemplate);
    // Named marks are replaced rather than numbered arguments, since the template holds Dovecot's
    // own percent variables, such as %u, which must reach it unchanged.
    config.replace("@D@", folder_->Path());
    config.replace("@PORT@", QString::number(port_));
    config.replace("@TLSPORT@", QString::number(tlsPort_));
    config.replace("@TLSLISTENER@", tlsCertificate_.isEmpty() ? QString() : QString("    ssl = yes"));
    config.replace("@SSL@", tlsCertificate_.isEmpty() ? QString("ssl = no")
                                                      : QString("ssl = required\nssl_cert = <%1\nssl_key = <%2\n"
                                                                "auth_verbose = yes")
                                                            .arg(tlsCertificate_, tlsKey_));
    // Appended at the end, outside every other block, as local_name sections stand at the top
    // level.
    if (!tlsCertificate_.isEmpty())
        config += tlsNames_;
    // Port 0 stands for no IMAP: both the protocol and its login service are then left out.
    config.replace("@IMAP@", imapPort_ == 0 ? QString() : QString(" imap"));
    config.replace("@IMAPSERVICE@",
                   imapPort_ == 0 ? QString()
                                  : QString("service imap-login {\n  inet_listener imap {\n    address = 127.0.0.1\n"
                                            "    port = %1\n  }\n  inet_listener imaps {\n    port = %2\n%3\n  }\n}\n")
                                        .arg(imapPort_)
                                        .arg(imapTlsPort_)
                                        .arg(tlsCertificate_.isEmpty() ? QString() : QString("    ssl = yes")));
    config.replace("@MECHANISMS@", introspectionUrl_.isEmpty() ? QString() : QString(" xoauth2 oauthbearer"));
    // This passdb comes before the password file but is limited to the two token mechanisms, so
    // plain logins are still checked against the users file.
    config.replace("@OAUTH2PASSDB@", introspectionUrl_.isEmpty()
                                         ? QString()
                                         : QString("passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n"
                                                   "  args = %1\n}\n")
                                               .arg(folder_->FilePath("oauth2.conf.ext")));
    if (!introspectionUrl_.isEmpty()) {
        const QString oauth2 = QString("introspection_mode = post\nintrospection_url = %1\n"
                                       "username_attribute = username\nactive_attribute = active\n"
                                       "active_value = true\n")
                                   .arg(introspectionUrl_);
        if (!folder_->WriteFile("oauth2.conf.ext", oauth2.toUtf8()))
            return Fail("DovecotServer: cannot write oauth2.conf.ext");
    }
    if (!folder_->WriteFile("dovecot.conf", config.toUtf8()))
        return Fail("DovecotServer: cannot write dovecot.conf");
    return true;
}

// Calling it on a running server changes nothing and succeeds. Settings made after a start reach
// the configuration only at the next one.
bool DovecotServer::Start()
{
    if (IsRunning())
        return true;
    error_.clear();
    if (!folder_->IsValid())
        return Fail(folder_->ErrorText());
    if (DovecotProgram().isEmpty())
        return Fail("DovecotServer: the dovecot program is missing (install the package dovecot-pop3d)");
    // Checked early because giving the mail folders to another user takes root, and the failure
    // would otherwise show up as a less clear chown error.
    if (::geteuid() != 0)
        return Fail("DovecotServer: Dovecot needs to run as root here (it switches to uid 65534 for mail)");
    // The mail user must reach its Maildir through our folder.
    if (!folder_->SetMode(0755))
        return Fail("DovecotServer: cannot open up " + folder_->Path());
    if (!QDir().mkpath(folder_->FilePath("mail")) || !ChownTo(folder_->FilePath("mail"), kMailOwner))
        return Fail("DovecotServer: cannot prepare the mail folder");
    // Written even when no user was added, since the configuration names the file.
    if (!WriteUsersFile())
        return false;

    // A fixed port is tried once, as a second attempt would ask for the same port again.
    const int attempts = requestedPort_ == 0 ? kFreePortAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (requestedPort_ == 0)
            port_ = PickFreePort();
        // With a fixed POP3 port the other services take their standard ports: 995 for POP3 over
        // TLS, 143 for IMAP and 993 for IMAP over TLS.
        if (!tlsCertificate_.isEmpty())
            tlsPort_ = requestedPort_ == 0 ? PickFreePort() : 995;
        if (HasImap()) {
            imapPort_ = requestedPort_ == 0 ? PickFreePort() : 143;
            if (!tlsCertificate_.isEmpty())
                imapTlsPort_ = requestedPort_ == 0 ? PickFreePort() : 993;
        }
        if (StartOnce())
            return true;
    }
    return false;
}

bool DovecotServer::StartOnce()
{
    // A fresh runtime folder every start: no stale pid file or anvil socket.
    QDir(folder_->FilePath("run")).removeRecursively();
    if (!WriteConfig())
        return false;

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier attempts and restarts, so Log() covers all of them.
    process_->setStandardOutputFile(folder_->FilePath("dovecot.log"), QIODevice::Append);
    // Should the test die without Stop(), the server goes with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -F Dovecot stays in the foreground, so process_ is the master process itself; its
    // state, its id and the signal to end would otherwise belong to a launcher that had already
    // exited.
    process_->start(DovecotProgram(), {"-F", "-c", folder_->FilePath("dovecot.conf")});
    if (!process_->waitForStarted(kStartLimitMs)) {
        const QString why = process_->errorString();
        process_.reset();
        return Fail("DovecotServer: cannot run dovecot: " + why);
    }
    if (WaitForGreeting())
        return true;
    // Stopping first lets the log take in the server's last lines. Stop leaves error_ alone, so
    // the reason from the greeting check is still there to be joined with the log.
    Stop();
    return Fail(error_ + "\n--- dovecot log ---\n" + QString::fromUtf8(Log()));
}

// Ready means a client gets the greeting, not merely that the port is open:
// then the login process is up too.
bool DovecotServer::WaitForGreeting()
{
    QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired()) {
        // No event loop runs here, so the zero wait is what lets QProcess notice an exit. It
        // returns false for a process already known to have ended, hence the second test.
        if (process_->waitForFinished(0) || process_->state() == QProcess::NotRunning)
            return Fail(QString("DovecotServer: dovecot ended at start (exit code %1) on port %2")
                            .arg(process_->exitCode())
                            .arg(port_));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        if (probe.waitForConnected(1000)) {
            QByteArray greeting;
            // The line may arrive in pieces, so reading goes on until its end, a second without
            // data, or the deadline.
            while (!greeting.contains('\n') && !deadline.hasExpired() && probe.waitForReadyRead(1000))
                greeting += probe.readAll();
            if (greeting.startsWith("+OK"))
                return imapPort_ == 0 || WaitForImapGreeting(deadline);
        }
        // Not listening yet: look again shortly.
        QThread::msleep(20);
    }
    return Fail(QString("DovecotServer: no greeting on 127.0.0.1:%1 within %2 s")
                    .arg(port_)
                    .arg(kStartLimitMs / 1000));
}

bool DovecotServer::HasImap()
{
    // The IMAP program can be absent from a Dovecot installation. Start then leaves imapPort_
    // unset, and the server runs with POP3 alone.
    return QFileInfo::exists(QStringLiteral("/usr/lib/dovecot/imap"));
}

bool DovecotServer::WaitForImapGreeting(const QDeadlineTimer& deadline)
{
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, imapPort_);
        if (probe.waitForConnected(1000)) {
            QByteArray greeting;
            while (!greeting.contains('\n') && !deadline.hasExpired() && probe.waitForReadyRead(1000))
                greeting += probe.readAll();
            if (greeting.startsWith("* OK"))
                return true;
        }
        QThread::msleep(20);
    }
    return Fail(QString("DovecotServer: no IMAP greeting on 127.0.0.1:%1").arg(imapPort_));
}

// Lists the master process first and then its descendants, since Dovecot does its work in child
// processes. The list is a snapshot, and empty when nothing runs.
QList<qint64> DovecotServer::ProcessTree() const
{
    QList<qint64> tree;
    if (!IsRunning())
        return tree;
    tree << process_->processId();
    // Parent of every process, from /proc/<pid>/stat (the field after the
    // state, which follows the command name in parentheses).
    QMap<qint64, qint64> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // A process may end between the listing and this open; it is then skipped.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The last parenthesis is sought because a command name may itself contain spaces or
        // parentheses. From "42 (a b) S 7 1" this leaves "S 7 1", so field 1 is the parent, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields[1].toLongLong());
    }
    // The list grows while it is walked: children found for one entry are appended and later
    // searched for children of their own. An index stays valid through this, where an iterator
    // might not.
    for (qsizetype i = 0; i < tree.size(); ++i)
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == tree[i])
                tree << it.key();
    return tree;
}

void DovecotServer::SignalAll(int signal)
{
    for (const qint64 pid : ProcessTree())
        ::kill(static_cast<pid_t>(pid), signal);
}

bool DovecotServer::Freeze()
{
    if (!IsRunning())
        return false;
    // The listening sockets stay open, so the kernel can still accept connections: a client meets
    // a silent server, not a refusal.
    SignalAll(SIGSTOP);
    frozen_ = true;
    return true;
}

void DovecotServer::Thaw()
{
    // Without a freeze there is nothing to resume, so Stop can call this every time.
    if (frozen_)
        SignalAll(SIGCONT);
    frozen_ = false;
}

void DovecotServer::Stop()
{
    if (!process_)
        return;
    Thaw(); // a stopped process would not see the signal to end
    if (process_->state() != QProcess::NotRunning) {
        // The polite signal lets the master end its children itself; force is used only after a
        // minute without success.
        process_->terminate();
        if (!process_->waitForFinished(kStopLimitMs)) {
            process_->kill();
            process_->waitForFinished(kStopLimitMs);
        }
    }
    // With the process gone, a second Stop, such as the destructor's, returns at once.
    process_.reset();
}

bool DovecotServer::IsRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

// Returns the name by which RemoveMessage finds the message, or an empty one on failure. The
// sequence is padded to six digits, as in M000009 and M000010, so that names sort as the numbers
// do.
QString DovecotServer::AddMessage(const QString& user, const QByteArray& rawMessage)
{
    if (!passwords_.contains(user)) {
        Fail("DovecotServer: no such user: " + user);
        return {};
    }
    // Dovecot numbers new messages in the order of their names (time, then
    // the M field), so a rising sequence in M keeps the order of adding.
    const QString name = QString("%1.M%2P%3.korvel-test")
                             .arg(folderCreatedAt_)
                             .arg(++messageSequence_, 6, 10, QChar('0'))
                             .arg(::getpid());
    const QString maildir = MaildirPath(user);
    const QString tmpPath = maildir + "/tmp/" + name;
    QFile file(tmpPath);
    // Comparing the count catches a short write, and the flush brings out errors that buffering
    // would hide until the close.
    if (!file.open(QIODevice::WriteOnly) || file.write(rawMessage) != rawMessage.size() || !file.flush()) {
        file.remove();
        Fail("DovecotServer: cannot write " + tmpPath);
        return {};
    }
    file.close();
    // Ownership changes while the file is still in tmp/, and the rename then shows the server a
    // complete message it can use at once.
    if (!ChownTo(tmpPath, kMailOwner) || !QFile::rename(tmpPath, maildir + "/new/" + name)) {
        QFile::remove(tmpPath);
        Fail("DovecotServer: cannot deliver " + name);
        return {};
    }
    return name;
}

bool DovecotServer::RemoveMessage(const QString& user, const QString& messageName)
{
    // A failed AddMessage returns an empty name, which removes nothing here.
    if (messageName.isEmpty())
        return false;
    bool removed = false;
    for (const QString& path : MessageFiles(MaildirPath(user))) {
        const QString fileName = QFileInfo(path).fileName();
        // In cur/ Dovecot appends ":2,<flags>" to the name.
        if (fileName == messageName || fileName.startsWith(messageName + ":"))
            removed = QFile::remove(path) || removed;
    }
    return removed;
}

bool DovecotServer::RemoveAllMessages(const QString& user)
{
    if (!passwords_.contains(user))
        return Fail("DovecotServer: no such user: " + user);
    bool allRemoved = true;
    // The removal stands before the "&&", so one failure does not keep the remaining files from
    // being tried. An empty mailbox counts as success.
    for (const QString& path : MessageFiles(MaildirPath(user)))
        allRemoved = QFile::remove(path) && allRemoved;
    return allRemoved;
}

int DovecotServer::MessageCount(const QString& user) const
{
    // Tells an unknown user, -1, from an empty mailbox, 0.
    if (!passwords_.contains(user))
        return -1;
    return int(MessageFiles(MaildirPath(user)).size());
}

} // namespace korvel::test
