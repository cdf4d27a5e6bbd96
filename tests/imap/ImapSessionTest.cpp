// The IMAP session as a transcript: sign-in, the read-only look at each
// folder, the header fields of the unseen messages in a few pipelined
// commands, and a server that does not keep to the protocol.

#include "ImapDialogue.h"

#include "base/Logging.h"

#include <QRegularExpression>

namespace korvel::test {
namespace {

// Each test plays both ends: S feeds the session bytes as the server, and C compares what the
// session wrote with the exact text expected. Tags count up from K1, so the numbers in the
// expected commands also pin down how many commands went before.
TEST_F(ImapDialogue, ReadsTheUnseenHeadersReadOnlyAndFinishesAfterLogout)
{
    SignIn();
    // The arguments are the tag number of the opening command, the folder's UIDVALIDITY and the
    // UIDs the search answers. Tags 2 and 3 go to opening and searching, so the FETCH below is K4.
    OpenAndSearch(2, 77, "4 9");
    // Nothing to delete in the last folder: LOGOUT goes with the FETCH.
    C(FetchCommand(4, "4,9") + "K5 LOGOUT\r\n");
    // The middle reply carries flags but neither UID nor header fields, as a server may send
    // unasked. It must not count as a message or upset the two real ones around it.
    S(FetchReply(1, 4, "<a@x>", "First") + "* 2 FETCH (FLAGS (\\Seen))\r\n" + FetchReply(3, 9, "<b@x>")
      + "K4 OK Fetch completed\r\n");
    // An empty expectation means that nothing more may go out. LOGOUT has already been sent, so
    // the session just waits for its answer.
    C("");
    EXPECT_EQ(session->MessageCount(), 2);
    ASSERT_EQ(store.CheckMessages.size(), 2);
    EXPECT_EQ(store.CheckMessages[0].Subject, "First");
    EXPECT_EQ(store.CheckMessages[0].SenderName, "Ann");
    // The key is built from UIDVALIDITY 77, UID 4, the folder name with its length in front (5 for
    // INBOX), and the message id. The length tells where the name ends, even when it holds spaces.
    EXPECT_EQ(store.CheckMessages[0].ServerKey, " imap 77 4 5:INBOX <a@x>");
    // Empties the event list, so that the checks below see just what the logout brings about.
    TakeEvents();

    // The BYE comes before the tagged OK. With LOGOUT in flight it is the normal farewell and must
    // not be reported as a broken session.
    S("* BYE Logging out\r\nK5 OK Logout completed.\r\n");
    EXPECT_TRUE(session->SessionComplete());
    const QStringList events = TakeEvents();
    EXPECT_TRUE(events.contains("close"));
    EXPECT_TRUE(events.contains("log: TotalNewMessages : 2"));
    EXPECT_EQ(Ids(store.AllMessages), (QStringList {"<a@x>", "<b@x>"}));
    // Seen messages are remembered by the whole server key, not by the message id alone, so the
    // folder, its UIDVALIDITY and the UID are part of what is recorded.
    EXPECT_EQ(store.SeenIds, (QStringList {" imap 77 4 5:INBOX <a@x>", " imap 77 9 5:INBOX <b@x>"}));
}

TEST_F(ImapDialogue, AsksForCapabilitiesWhereTheyWereNotGivenAndSearchesWithEsearch)
{
    // The greeting lists no capabilities, so the session has to ask before it can choose a way to
    // sign in.
    S("* OK ready\r\n");
    C("K1 CAPABILITY\r\n");
    S("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nK1 OK done\r\n");
    C("K2 LOGIN \"alice\" \"secret\"\r\n");
    // This OK carries no capability list either. What a server offers can change with sign-in, so
    // the session asks a second time, and ESEARCH turns up only in that second answer.
    S("K2 OK Logged in\r\n");
    C("K3 CAPABILITY\r\n");
    S("* CAPABILITY IMAP4rev1 ESEARCH\r\nK3 OK done\r\n");
    // With ESEARCH offered, the search asks for RETURN (ALL), which lets the server answer with
    // compact ranges in place of a long list of single UIDs.
    C("K4 EXAMINE \"INBOX\"\r\nK5 UID SEARCH RETURN (ALL) UNSEEN UNDELETED\r\n");
    S("* OK [UIDVALIDITY 5] ok\r\nK4 OK done\r\n");
    // An answer correlated to another command is not this search's.
    S("* ESEARCH (TAG \"K1\") UID ALL 100:200\r\n* ESEARCH (TAG \"K5\") UID ALL 3:5,8\r\nK5 OK done\r\n");
    C(FetchCommand(6, "3:5,8") + "K7 LOGOUT\r\n");
    // The range 3:5 is three messages and 8 is one more, which makes 4 before any header has
    // arrived. Had the answer tagged K1 been counted too, its 100:200 would have added 101.
    EXPECT_EQ(session->MessageCount(), 4);
}

TEST_F(ImapDialogue, AFolderWithNoUnseenMailGoesStraightOnAndFoldersAreReadInTurn)
{
    // Replaces the session the fixture started with one that has two folders to read. The second
    // name holds a letter outside ASCII and an ampersand, both of which need encoding on the wire.
    Start({QStringLiteral("INBOX"), QStringLiteral("Lists/Café & Co")});
    SignIn();
    // With no UIDs found there is nothing to fetch, so K4 opens the next folder at once. LOGOUT is
    // held back because this is not the last folder.
    OpenAndSearch(2, 1, "");
    EXPECT_EQ(TakeEvents().filter("status: ").last(), "status: You have no unseen messages in INBOX.");
    // Modified UTF-7, as IMAP names folders.
    C("K4 EXAMINE \"Lists/Caf&AOk- &- Co\"\r\nK5 UID SEARCH UNSEEN UNDELETED\r\n");
    // UIDVALIDITY is 2 here and was 1 in INBOX. Each folder has its own, and the key checked below
    // must carry the one of the folder the message is in.
    S("* OK [UIDVALIDITY 2] ok\r\nK4 OK done\r\n* SEARCH 6\r\nK5 OK done\r\n");
    C(FetchCommand(6, "6") + "K7 LOGOUT\r\n");
    S(FetchReply(1, 6, "<c@x>") + "K6 OK done\r\n");
    // The key holds the folder name decoded, not as it was sent. The length 15 counts characters:
    // in UTF-8 the same name takes 16 octets, because é takes two.
    EXPECT_EQ(store.CheckMessages[0].ServerKey, QString::fromUtf8(" imap 2 6 15:Lists/Café & Co <c@x>"));
}

// KORVEL.LOG reads as for a POP3 check of the same messages, with each
// folder but INBOX named before its lines.
TEST_F(ImapDialogue, TheLogHasPop3sLinesAndNamesEachFolderButInbox)
{
    // The first name is in lower case on purpose. INBOX is the same folder in any case, so it is
    // sent as "INBOX" and gets no "Folder :" line in the log.
    Start({QStringLiteral("inbox"), QStringLiteral("Lists"), QStringLiteral("Empty")});
    SignIn();
    C("K2 EXAMINE \"INBOX\"\r\nK3 UID SEARCH UNSEEN UNDELETED\r\n");
    S("* OK [UIDVALIDITY 1] ok\r\nK2 OK done\r\n* SEARCH 3\r\nK3 OK done\r\n");
    // This test is about the log, so the commands are thrown away unread. The tags still have to
    // fit: K4 fetches from INBOX, K5 to K7 belong to Lists, K8 and K9 to Empty, and K10 is LOGOUT.
    host.written.clear();
    S(FetchReply(1, 3, "<a@x>") + "K4 OK done\r\n");
    S("* OK [UIDVALIDITY 2] ok\r\nK5 OK done\r\n* SEARCH 7 8\r\nK6 OK done\r\n");
    S(FetchReply(1, 7, "<b@x>") + FetchReply(2, 8, "<c@x>") + "K7 OK done\r\n");
    S("* OK [UIDVALIDITY 3] ok\r\nK8 OK done\r\n* SEARCH\r\nK9 OK done\r\n");
    S("* BYE bye\r\nK10 OK done\r\n");
    host.written.clear();
    ASSERT_TRUE(session->SessionComplete());
    // The filter makes a new list, so cutting off the prefix leaves the host's own events as they
    // were. Mail numbers run on across folders: 1 in INBOX, then 2 and 3 in Lists. Empty is named
    // although it has no message to number.
    EXPECT_EQ(host.events.filter(QRegularExpression("^log: ")).replaceInStrings(QRegularExpression("^log: "), ""),
              (QStringList {"", "", "Extracting the header information For Mail Number : 1",
                            "Folder : Lists", "Extracting the header information For Mail Number : 2",
                            "Extracting the header information For Mail Number : 3", "Folder : Empty",
                            "Finishing with Mail Stuff", "TotalMessages : 3", "TotalNewMessages : 3"}));
}

TEST_F(ImapDialogue, TenThousandScatteredUnseenMessagesTakeAFewBoundedCommandsInOneWrite)
{
    SignIn();
    // Even numbers alone leave no two UIDs next to each other, so none can be folded into a range.
    // The 10000 numbers have 44449 digits and 9999 separators, 54448 octets in all, which is what
    // forces a split into several commands.
    QByteArray uids;
    for (int uid = 2; uid <= 20000; uid += 2)
        uids += QByteArray::number(uid) + ' ';
    uids.chop(1);
    OpenAndSearch(2, 1, uids);
    // Takes the output and leaves the buffer empty in one step. Splitting at the line feed keeps
    // the carriage return on each command, which is why the LOGOUT check ends in one.
    QList<QByteArray> commands = std::exchange(host.written, {}).split('\n');
    commands.removeLast(); // after the last line end
    ASSERT_TRUE(commands.last().endsWith(" LOGOUT\r"));
    // All lines but the closing LOGOUT are FETCH commands. The two bounds show that the UIDs were
    // split at all, and that they were not sent in a great many small commands.
    const qsizetype fetches = commands.size() - 1;
    EXPECT_LE(fetches, 10);
    EXPECT_GE(fetches, 2);
    // The added 1 stands for the line feed that split took away, so the limit is checked against
    // the full line as sent.
    for (const QByteArray& command : commands)
        EXPECT_LE(command.size() + 1, ImapSession::kMaxCommandOctets);
    EXPECT_EQ(session->MessageCount(), 10000);
    // The replies for all 10000 messages come first and the tagged OKs follow together. A reply
    // therefore has to be accepted while several FETCH commands are open, whichever of them asked
    // for it.
    QByteArray replies;
    for (int uid = 2; uid <= 20000; uid += 2)
        replies += FetchReply(uid, uid, "<" + QByteArray::number(uid) + "@x>");
    // The FETCH commands have the tags from 4 up to 3 + fetches. The next number, 4 + fetches, is
    // left for LOGOUT and gets no answer here.
    for (int tag = 4; tag < 4 + fetches; ++tag)
        replies += "K" + QByteArray::number(tag) + " OK done\r\n";
    S(replies);
    EXPECT_EQ(store.CheckMessages.size(), 10000);
    EXPECT_EQ(commands.last(), "K" + QByteArray::number(4 + fetches) + " LOGOUT\r");
    C("");

    // Consecutive UIDs are one range, one command.
    Start();
    SignIn();
    OpenAndSearch(2, 1, "1 2 3 4 5 6 7 8 9 10");
    C(FetchCommand(4, "1:10") + "K5 LOGOUT\r\n");
}

TEST_F(ImapDialogue, StartTlsComesFirstAndWhatWasHeardInClearTextIsForgotten)
{
    // No Start follows, so the session that is already waiting must take this setting from the
    // account when the greeting arrives.
    account.MailSecurity = TPopSecurity::Stls;
    S("* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n");
    C("K1 STARTTLS\r\n");
    // An answer slipped in after the OK, before the handshake, is dropped.
    S("K1 OK Begin TLS\r\nK2 OK [CAPABILITY IMAP4rev1] Logged in\r\n");
    // The session asks its host to begin the handshake and writes nothing itself until
    // SecureConnectionMade tells it that the connection is encrypted.
    EXPECT_EQ(TakeEvents().last(), "start tls");
    C("");
    session->SecureConnectionMade();
    // The tag goes on to K2, the very tag of the early answer above. Had that line been kept, it
    // would have been taken as the reply to this command.
    C("K2 CAPABILITY\r\n");
    // The new list has no LOGINDISABLED. The one from the greeting belonged to the unencrypted
    // connection and no longer counts, so LOGIN may go out now.
    S("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nK2 OK done\r\n");
    C("K3 LOGIN \"alice\" \"secret\"\r\n");
}

TEST_F(ImapDialogue, SignInFailuresSayWhy)
{
    // One server conversation that ends before sign-in. An empty answer means that the greeting
    // alone has to end it, with no command sent.
    struct Case {
        const char* name;
        TPopSecurity security;
        TSignIn signIn;
        QByteArray greeting;
        QByteArray answer; // to the first command, when one goes out
        QString abort;
    };
    const QString hint = QString::fromLatin1(kSecureConnectionOffered);
    // The wording depends on the cause. For LOGIN, the code AUTHENTICATIONFAILED becomes "Password
    // not recognized", while another refusal such as UNAVAILABLE is passed on in the server's own
    // words, so a passing fault does not look like a wrong password. Where STARTTLS was asked for
    // and cannot be had, the session gives up and does not go on unencrypted.
    const QList<Case> cases = {
        {"LOGINDISABLED in clear text, STARTTLS offered", TPopSecurity::None, TSignIn::Password,
         "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] hi\r\n", "",
         "Error: The mail server does not take a password on this connection (LOGINDISABLED) " + hint},
        {"no PLAIN", TPopSecurity::SslTls, TSignIn::Plain, "* OK [CAPABILITY IMAP4rev1 AUTH=LOGIN] hi\r\n", "",
         "Error: The mail server does not offer sign-in with PLAIN (SASL)"},
        {"no OAuth2", TPopSecurity::SslTls, TSignIn::OAuth2, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] hi\r\n", "",
         "Error: The mail server does not offer sign-in with OAuth2 (SASL XOAUTH2 or OAUTHBEARER)"},
        {"STARTTLS refused", TPopSecurity::Stls, TSignIn::Password, "* OK hi\r\n", "K1 BAD no TLS here\r\n",
         "Error: The mail server does not offer a secure connection (STARTTLS): BAD no TLS here"},
        {"PREAUTH where STARTTLS was asked for", TPopSecurity::Stls, TSignIn::Password, "* PREAUTH welcome\r\n", "",
         "Error: The mail server does not offer a secure connection (STARTTLS): PREAUTH welcome"},
        {"wrong password", TPopSecurity::None, TSignIn::Password, "* OK [CAPABILITY IMAP4rev1] hi\r\n",
         "K1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n", "Password not recognized"},
        {"refused for another reason", TPopSecurity::None, TSignIn::Password, "* OK [CAPABILITY IMAP4rev1] hi\r\n",
         "K1 NO [UNAVAILABLE] Try later\r\n", "NO [UNAVAILABLE] Try later"},
        {"greeting BYE", TPopSecurity::None, TSignIn::Password, "* BYE too busy\r\n", "", "Failed To Connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account.MailSecurity = c.security;
        account.SignIn = c.signIn;
        host.events.clear();
        Start();
        S(c.greeting);
        if (!c.answer.isEmpty()) {
            // The first command is taken out of the buffer here, and it may be the LOGIN itself.
            // The check for LOGIN further down therefore covers what is written after the refusal,
            // or after the greeting where there is no answer.
            EXPECT_FALSE(std::exchange(host.written, {}).isEmpty());
            S(c.answer);
        }
        // Comparing the whole list also proves that the failure is reported once and not repeated.
        EXPECT_EQ(Aborts(), QStringList {"abort: " + c.abort});
        EXPECT_FALSE(host.written.contains("LOGIN")) << "no password goes out";
        host.written.clear();
        host.events.clear();
    }
}

TEST_F(ImapDialogue, LoginQuotesWhatAQuotedStringHoldsAndSendsTheRestAsLiterals)
{
    // A quote and a backslash may stand in a quoted string if each has a backslash before it, so
    // this name needs no literal.
    account.MailUser = QStringLiteral("al\"i\\ce");
    // Letters outside ASCII and line breaks may not stand in a quoted string. Sent as a literal,
    // the text after the line break stays part of the password and cannot act as a command of its
    // own.
    account.MailPassword = QString::fromUtf8("p\xc3\xa4ss\r\nK9 DELETE INBOX");
    const QByteArray password = account.MailPassword.toUtf8();
    S("* OK [CAPABILITY IMAP4rev1] ready\r\n");
    // The count is in octets of UTF-8, not characters: this password has 21 characters but 22
    // octets, as ä takes two. A count that is off by one would leave both sides disagreeing about
    // where the command ends.
    C("K1 LOGIN \"al\\\"i\\\\ce\" {" + QByteArray::number(password.size()) + "}\r\n");
    S("+ go on\r\n");
    C(password + "\r\n");
    S("K1 OK [CAPABILITY IMAP4rev1] in\r\n");
    C("K2 EXAMINE \"INBOX\"\r\nK3 UID SEARCH UNSEEN UNDELETED\r\n");

    // A user name that needs a literal too: each part after its "+".
    account.MailUser = QString::fromUtf8("\xc3\xa9mile");
    account.MailPassword = QStringLiteral("secret");
    Start();
    S("* OK [CAPABILITY IMAP4rev1] ready\r\n");
    // The announced size is again in octets: two for é and four for "mile". The password waits as
    // well, because the rest of the line may follow only after the literal.
    C("K1 LOGIN {6}\r\n");
    S("+ ok\r\n");
    C(account.MailUser.toUtf8() + " \"secret\"\r\n");
}

TEST_F(ImapDialogue, AuthenticateSendsTheResponseOnTheLineOnlyWithSaslIr)
{
    account.SignIn = TSignIn::Plain;
    // The response is an empty identity, the user and the password, parted by zero bytes. The
    // length 13 (1 + 5 + 1 + 6) is given because the text starts with a zero byte, where a plain
    // string would end.
    const QByteArray response = QByteArray("\0alice\0secret", 13).toBase64();
    S("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready\r\n");
    C("K1 AUTHENTICATE PLAIN " + response + "\r\n");
    S("K1 OK [CAPABILITY IMAP4rev1] in\r\n");
    C("K2 EXAMINE \"INBOX\"\r\nK3 UID SEARCH UNSEEN UNDELETED\r\n");

    Start();
    S("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n");
    // Without SASL-IR the response may not stand on the command line, so it waits for the server's
    // empty "+" line.
    C("K1 AUTHENTICATE PLAIN\r\n");
    S("+ \r\n");
    C(response + "\r\n");
    S("K1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    // With AUTHENTICATE the server's own words reach the user, where the same refusal of a LOGIN
    // reads "Password not recognized".
    EXPECT_EQ(Aborts(), QStringList {"abort: NO [AUTHENTICATIONFAILED] Authentication failed."});
    host.events.clear();
}

TEST_F(ImapDialogue, ARefusedAccessTokenGoesToTheHostAfterTheErrorReportIsAnswered)
{
    account.SignIn = TSignIn::OAuth2;
    account.AccessToken = QStringLiteral("tok");
    for (const char* mechanism : {"XOAUTH2", "OAUTHBEARER"}) {
        SCOPED_TRACE(mechanism);
        Start();
        // Just one of the two mechanisms is offered in each round, so the session has no choice
        // about which to use.
        S(QByteArray("* OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=") + mechanism + "] ready\r\n");
        const QByteArray line = std::exchange(host.written, {});
        EXPECT_TRUE(line.startsWith(QByteArray("K1 AUTHENTICATE ") + mechanism + " "));
        // The line splits into tag, command, mechanism and response, so the response is word 3.
        // Trimming takes off its line end before decoding.
        const QByteArray sent = QByteArray::fromBase64(line.split(' ').at(3).trimmed());
        EXPECT_TRUE(sent.contains("auth=Bearer tok\x01\x01"));
        S("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n");
        // The server sends its tagged NO only once the error report has been answered, and each
        // mechanism has its own answer: an empty line for XOAUTH2, a short fixed one for
        // OAUTHBEARER.
        C(QByteArray(mechanism) == "OAUTHBEARER" ? "AQ==\r\n" : "\r\n");
        S("K1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
        // This is not an abort: the host is told that the token was refused and can tell that
        // apart from other failures.
        EXPECT_EQ(TakeEvents().last(), "token refused: NO [AUTHENTICATIONFAILED] Authentication failed.");
    }
}

TEST_F(ImapDialogue, TheTraceNeverShowsASecret)
{
    QStringList trace;
    // Qt takes a plain function as message handler, so the lambda cannot capture anything. It
    // reaches the list through this static pointer instead.
    static QStringList* traced = nullptr;
    traced = &trace;
    QLoggingCategory::setFilterRules(QStringLiteral("korvel.imap.debug=true"));
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& t) {
              if (traced)
                  *traced << t;
          });
    // The text is in two pieces because c is a hexadecimal digit: written in one, it would be read
    // as part of the escape before it.
    account.MailPassword = QString::fromUtf8("s\xc3\xa9"
                                             "cret");
    // This session signs in with LOGIN. The é makes the password a literal, which goes out after
    // the "+".
    S("* OK [CAPABILITY IMAP4rev1] ready\r\n");
    S("+ go\r\n");
    host.written.clear();
    account.SignIn = TSignIn::Plain;
    account.MailPassword = QStringLiteral("plainsecret");
    Start();
    S("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n");
    S("+ \r\n");
    host.written.clear();
    // The old handler goes back before the pointer is cleared and the list goes out of scope, so
    // no later message is written to a list that is gone.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    traced = nullptr;

    const QString all = trace.join(u'\n');
    EXPECT_TRUE(all.contains("C: K1 LOGIN \"alice\" ***")) << all.toStdString();
    EXPECT_FALSE(all.contains(QString::fromUtf8("s\xc3\xa9")));
    EXPECT_FALSE(all.contains("plainsecret"));
    // Base64 hides a secret from the eye but not from anyone who decodes it, so the encoded
    // response must be missing too. Its length is 1 + 5 + 1 + 11 = 18.
    EXPECT_FALSE(all.contains(QString::fromLatin1(QByteArray("\0alice\0plainsecret", 18).toBase64())));
}

// Each way a secret goes out, on the command line or after a "+", is
// traced with the secret as "***", as POP3's PASS is.
TEST_F(ImapDialogue, EverySignInThatCarriesASecretTracesItMasked)
{
    struct Case {
        const char* name;
        TSignIn signIn;
        QByteArray greeting;
        QByteArray continuation; // sent by the server after the command line, when any
        // Compared with whole trace lines, so "C: ***" means that nothing but the mask was written
        // for that line.
        QString tracedCommand;
    };
    const QList<Case> cases = {
        {"PLAIN on the line", TSignIn::Plain, "IMAP4rev1 AUTH=PLAIN SASL-IR", "", "C: K1 AUTHENTICATE PLAIN ***"},
        {"XOAUTH2 on the line", TSignIn::OAuth2, "IMAP4rev1 AUTH=XOAUTH2 SASL-IR", "",
         "C: K1 AUTHENTICATE XOAUTH2 ***"},
        {"XOAUTH2 after +", TSignIn::OAuth2, "IMAP4rev1 AUTH=XOAUTH2", "+ \r\n", "C: ***"},
        {"OAUTHBEARER after +", TSignIn::OAuth2, "IMAP4rev1 AUTH=OAUTHBEARER", "+ \r\n", "C: ***"},
        {"a password as a literal", TSignIn::Password, "IMAP4rev1", "+ go\r\n", "C: ***"},
    };
    static QStringList* traced = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList trace;
        traced = &trace;
        account.SignIn = c.signIn;
        // The ä makes the password a literal in the LOGIN case, which is how it comes to be sent
        // after a "+".
        account.MailPassword
            = c.signIn == TSignIn::Password ? QString::fromUtf8("p\xc3\xa4sswort") : QStringLiteral("pw-secret");
        account.AccessToken = QStringLiteral("ya29.token-secret");
        QLoggingCategory::setFilterRules(QStringLiteral("korvel.imap.debug=true"));
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& t) {
                  if (traced && QByteArray(context.category) == "korvel.imap")
                      *traced << t;
              });
        Start();
        S("* OK [CAPABILITY " + c.greeting + "] ready\r\n");
        if (!c.continuation.isEmpty())
            S(c.continuation);
        const QByteArray sent = std::exchange(host.written, {});
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        traced = nullptr;

        EXPECT_TRUE(trace.contains(c.tracedCommand)) << trace.join('\n').toStdString();
        // What went out carries the secret, plain or in base64; the trace
        // not a word of it.
        const QByteArray secret = (c.signIn == TSignIn::OAuth2 ? account.AccessToken : account.MailPassword).toUtf8();
        // Looks for the secret as it is and then inside each word decoded from base64. Line ends
        // become spaces first, so that a response alone on its line is a word as well. Qt skips
        // characters that are not base64, so ordinary words decode to harmless bytes.
        const auto carriesSecret = [&secret](const QByteArray& bytes) {
            if (bytes.contains(secret))
                return true;
            for (const QByteArray& word : QByteArray(bytes).replace('\r', ' ').replace('\n', ' ').split(' ')) {
                if (QByteArray::fromBase64(word).contains(secret))
                    return true;
            }
            return false;
        };
        // This has to hold first: it shows that the search finds the secret in the form it was
        // sent, without which not finding it in the trace would prove little.
        EXPECT_TRUE(carriesSecret(sent)) << sent.toStdString();
        for (const QString& line : std::as_const(trace))
            EXPECT_FALSE(carriesSecret(line.toUtf8())) << line.toStdString();
    }
}

// What a server does at any point that is not IMAP as Korvel asked for it.
TEST_F(ImapDialogue, AServerOutOfStepEndsTheCheckWithAClearErrorAndNothingMoreGoesOut)
{
    const QByteArray fetchReply = FetchReply(1, 4, "<a@x>");
    struct Case {
        const char* name;
        QByteArray afterSearch; // what the server sends once the FETCH went out
        QString abortStart; // empty: the check goes on to LOGOUT
    };
    // The literal announces 1048577 octets, one more than 1048576, and is refused on the number
    // alone, before any of its content has come. News of other messages (EXISTS, EXPUNGE) is
    // allowed in the middle of a FETCH and changes nothing.
    const QList<Case> cases = {
        {"a tag of no command in flight", "K9 OK done\r\n",
         "Error: The mail server answered a command Korvel did not send: K9 OK done"},
        {"BYE in the middle", "* BYE shutting down\r\n", "Error: The mail server ended the session: BYE shutting down"},
        {"a continuation nobody asked for", "+ more?\r\n", "Error: The mail server sent a response Korvel cannot read"},
        {"a response that cannot be read", "* 1 FETCH (UID \"4)\r\n",
         "Error: The mail server sent a response Korvel cannot read"},
        {"a literal past the limit", "* 1 FETCH (UID 4 BODY[HEADER.FIELDS (FROM)] {1048577}\r\n",
         "Error: The mail server sent more than Korvel reads in one check (literal size)"},
        {"EXISTS and EXPUNGE in the middle", "* 5 EXISTS\r\n" + fetchReply + "* 2 EXPUNGE\r\n", ""},
        {"LOGOUT answered before the FETCH sent ahead of it", "K5 OK bye\r\n",
         "Error: The mail server answered LOGOUT before the commands sent ahead of it: OK bye"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        SignIn();
        OpenAndSearch(2, 1, "4");
        C(FetchCommand(4, "4") + "K5 LOGOUT\r\n");
        S(c.afterSearch);
        // For the broken cases this answer comes too late, and the ended session must ignore it.
        // For the case that goes on, it completes the FETCH.
        S("K4 OK done\r\n");
        C("");
        if (c.abortStart.isEmpty()) {
            EXPECT_TRUE(Aborts().isEmpty());
            EXPECT_EQ(store.CheckMessages.size(), 1);
        } else {
            ASSERT_EQ(Aborts().size(), 1);
            EXPECT_TRUE(Aborts().first().startsWith("abort: " + c.abortStart)) << Aborts().first().toStdString();
        }
        // Aborts leaves the events in place, so they are cleared by hand before the next round.
        host.events.clear();
    }

    // The search sent with EXAMINE answered before the folder is open.
    Start();
    SignIn();
    C("K2 EXAMINE \"INBOX\"\r\nK3 UID SEARCH UNSEEN UNDELETED\r\n");
    // K3 is answered while K2 is still open. Its UIDs cannot be tied to a folder or a UIDVALIDITY
    // yet, so the check ends here.
    S("* SEARCH 4\r\nK3 OK done\r\n");
    ASSERT_EQ(Aborts().size(), 1);
    EXPECT_TRUE(Aborts().first().startsWith("abort: Error: The mail server answered the search before opening"))
        << Aborts().first().toStdString();
    host.events.clear();
    C("");
}

TEST_F(ImapDialogue, BoundsOfTheLineTheResponseAndTheSessionEndTheCheckAtAnyPoint)
{
    struct Case {
        const char* name;
        TImapReadLimits limits;
        QByteArray bytes;
        const char* limit;
    };
    // Each case breaks one bound and keeps within the others. The greeting is 65 octets against
    // 64. The repeated literals are 30 octets each, but with the text around them come to 390
    // against 200. The last one sends 100 short lines of 17 octets, 1700 against 1000.
    const QList<Case> cases = {
        {"a greeting without end", {64, 64, 1024, 4, 1 << 20}, QByteArray(65, 'x'), "line length"},
        {"a never-ending response",
         {64, 64, 200, 64, 1 << 20},
         "* 1 FETCH (A {30}\r\n" + (QByteArray(30, 'a') + " B {30}\r\n").repeated(10),
         "response size"},
        {"a session past its size",
         {64, 64, 1024, 4, 1000},
         QByteArray("* OK [ALERT] hi\r\n").repeated(100),
         "session size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({QStringLiteral("INBOX")}, c.limits);
        S(c.bytes);
        EXPECT_EQ(Aborts(),
                  QStringList {QStringLiteral("abort: Error: The mail server sent more than Korvel reads in "
                                              "one check (%1); the check was stopped.")
                                   .arg(QString::fromLatin1(c.limit))});
        host.events.clear();
        // This holds for the last case too, although its first line is a complete greeting: no
        // command goes out in reply.
        C("");
    }
}

// A whole session with a deletion, as the server's steps; a BYE may come
// after any number of them.
TEST_F(ImapDialogue, ByeAtAnyPointBeforeLogoutEndsTheCheckWithTheServersWords)
{
    TMailInfo chosen;
    chosen.MessageId = QStringLiteral("<b@x>");
    chosen.ServerKey = QStringLiteral(" imap 7 9 5:INBOX <b@x>");
    // In order: greeting, sign-in, opening, search, two headers, and the two steps of the
    // deletion. The folder is opened READ-WRITE because a message is to be deleted, and LOGOUT
    // waits until K7, after the deletion is done.
    const QList<QByteArray> steps = {
        "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n",
        "K1 OK [CAPABILITY IMAP4rev1 UIDPLUS] in\r\n",
        "* OK [UIDVALIDITY 7] ok\r\nK2 OK [READ-WRITE] done\r\n",
        "* SEARCH 4 9\r\nK3 OK done\r\n",
        FetchReply(1, 4, "<a@x>"),
        FetchReply(2, 9, "<b@x>") + "K4 OK done\r\n",
        "K5 OK stored\r\n",
        "K6 OK expunged\r\n",
    };
    // Here before is the number of steps the server completes ahead of its BYE, from 0 to 7. All 8
    // steps would put LOGOUT in flight, which is the case after the loop.
    for (qsizetype before = 0; before < steps.size(); ++before) {
        SCOPED_TRACE(before);
        deletes.Clear();
        // Queued anew in each round and before Start, so every session begins with exactly one
        // deletion to carry out.
        deletes.QueueDelete(chosen);
        Start();
        for (qsizetype step = 0; step < before; ++step)
            S(steps.at(step));
        host.written.clear();
        ASSERT_TRUE(Aborts().isEmpty());
        S("* BYE [UNAVAILABLE] Server shutting down\r\n");
        EXPECT_EQ(Aborts(),
                  QStringList {before == 0 ? QStringLiteral("abort: Failed To Connect")
                                           : QStringLiteral("abort: Error: The mail server ended the "
                                                            "session: BYE [UNAVAILABLE] Server shutting down")});
        // An answer to LOGOUT after the break must not turn the failed check into a completed one.
        S("K7 OK bye\r\n");
        C("");
        EXPECT_FALSE(session->SessionComplete());
        // This covers the round where the server has already confirmed K5: until the session has
        // ended properly the deletion stays queued, so a later check can do it again.
        EXPECT_EQ(deletes.PendingDeletes().size(), 1) << "nothing settled on a session cut short";
        host.events.clear();
    }
    // After LOGOUT the BYE is the expected goodbye.
    Start();
    // The deletion from the last round is still pending, so it is not queued again. This session
    // runs all the steps and settles it.
    for (const QByteArray& step : steps)
        S(step);
    host.written.clear();
    S("* BYE Logging out\r\nK7 OK bye\r\n");
    EXPECT_TRUE(session->SessionComplete());
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
}

} // namespace
} // namespace korvel::test
