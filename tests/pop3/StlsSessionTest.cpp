// STLS in the POP3 dialogue: the greeting is answered with STLS, CAPA and
// USER go out only once the host reports the connection secure, and a refusal ends
// the check before anything about the account has been sent.

#include "RecordingHost.h"

namespace korvel::test {
namespace {

class StlsDialogue : public Pop3Dialogue {
protected:
    void SetUp() override
    {
        account.MailSecurity = TPopSecurity::Stls;
        Pop3Dialogue::SetUp();
    }
};

TEST_F(StlsDialogue, UserWaitsForTheSecureConnectionAndClearTextAfterTheYesIsDropped)
{
    S("+OK ready\r\n");
    C("STLS\r\n");
    // Lines that came in clear text after the server's yes could have been
    // put there by anyone on the way: they must not reach the dialogue.
    S("+OK Begin TLS\r\n-ERR injected\r\n-ERR half");
    C("");
    EXPECT_EQ(session.SessionState(), Pop3Session::Securing);
    EXPECT_EQ(TakeEvents(), (QStringList {"status: ready", "log: ", "log: ", "start tls"}));

    // What the server offers is asked again over the secure connection.
    session.SecureConnectionMade();
    C("CAPA\r\n");
    S("-ERR\r\n");
    C("USER alice\r\n");
    S("+OK\r\n");
    C("PASS secret\r\n");
    S("+OK\r\n");
    C("STAT\r\n");
    S("+OK 0 0\r\n");
    C("QUIT\r\n");
    EXPECT_EQ(TakeEvents(), (QStringList {"status: User Accepted", "status: You have no messages."}));
}

TEST_F(StlsDialogue, ARefusedStlsEndsTheCheckWithTheServersAnswerAndSendsNothingMore)
{
    S("+OK ready\r\n");
    C("STLS\r\n");
    TakeEvents();
    S("-ERR Unknown command\r\n+OK\r\n");
    C("");
    EXPECT_EQ(TakeEvents(), QStringList {"abort: Error: The mail server does not offer a secure connection (STLS): "
                                         "-ERR Unknown command"});
    // A late report of a secure connection cannot bring the login back.
    session.SecureConnectionMade();
    C("");
}

TEST_F(StlsDialogue, TheSecureReportCountsOnlyAfterTheServerSaidYes)
{
    S("+OK ready\r\n");
    C("STLS\r\n");
    session.SecureConnectionMade();
    C("");
    EXPECT_EQ(session.SessionState(), Pop3Session::StlsSent);
}

} // namespace
} // namespace korvel::test
