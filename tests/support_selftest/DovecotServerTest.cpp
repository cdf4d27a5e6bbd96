// A real Dovecot started by DovecotServer answers the POP3 dialogue Korvel
// speaks, and its mailbox follows what the test adds and removes.

#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#ifndef KORVEL_SELFTEST_PORT
// Taken only when the build sets no port of its own; 110 is the standard POP3 port.
#define KORVEL_SELFTEST_PORT 110
#endif

namespace korvel::test {
namespace {

// A plain blocking client: Dovecot is another process, so blocking waits
// are fine here.
class Pop3Client {
public:
    bool Connect(quint16 port)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        return socket_.waitForConnected(kGenerousWaitMs);
    }

    QByteArray ReadLine()
    {
        QDeadlineTimer deadline(kGenerousWaitMs);
        // One read may bring only part of a line, so the wait repeats until a line end is there.
        // After the deadline readLine() returns whatever has come, possibly nothing.
        while (!socket_.canReadLine() && !deadline.hasExpired())
            socket_.waitForReadyRead(1000);
        return socket_.readLine();
    }

    // Returns the first reply line only. After a multi-line command such as TOP, ReadMultiLine()
    // must fetch the rest, or the next command would take a leftover line for its answer.
    QByteArray Command(const QByteArray& line)
    {
        socket_.write(line + "\r\n");
        socket_.flush();
        return ReadLine();
    }

    // The lines of a multi-line reply up to, not including, the "." line.
    QList<QByteArray> ReadMultiLine()
    {
        QList<QByteArray> lines;
        // An empty array means that ReadLine() ran out of time. A blank line of the message
        // arrives as "\r\n", so it does not end the loop.
        for (QByteArray line = ReadLine(); !line.isEmpty() && line != ".\r\n"; line = ReadLine())
            lines << line;
        return lines;
    }

private:
    QTcpSocket socket_;
};

// The user exists before any test body runs, but each test starts the server itself, so it can add
// messages before or after the start.
class DovecotServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.AddUser("alice", "secret")) << server_.ErrorText().toStdString();
    }

    void StartServer()
    {
        ASSERT_TRUE(server_.Start()) << server_.ErrorText().toStdString();
        ASSERT_TRUE(client_.Connect(server_.Port()));
        // The greeting has to be read here; otherwise the first Command() would return it as its
        // own reply.
        ASSERT_TRUE(client_.ReadLine().startsWith("+OK"));
    }

    void LogIn()
    {
        ASSERT_EQ(client_.Command("USER alice"), "+OK\r\n");
        ASSERT_TRUE(client_.Command("PASS secret").startsWith("+OK"));
    }

    QString Add(const QString& subject)
    {
        const QString name = server_.AddMessage(
            "alice", MakeRawMessage("Bob Builder <bob@example.com>", "alice@example.com", subject,
                                    "<" + subject + "@example.com>", "First body line\nSecond body line"));
        EXPECT_FALSE(name.isEmpty()) << server_.ErrorText().toStdString();
        return name;
    }

    DovecotServer server_{KORVEL_SELFTEST_PORT};
    Pop3Client client_;
};

TEST_F(DovecotServerTest, AnswersKorvelsDialogueInTheOrderMessagesWereAdded)
{
    Add("Hello");
    Add("World");
    StartServer();
    LogIn();

    EXPECT_TRUE(client_.Command("STAT").startsWith("+OK 2 "));
    for (const auto& [number, subject] : {std::pair{1, "Hello"}, std::pair{2, "World"}}) {
        SCOPED_TRACE(number);
        // TOP with 1 asks for the headers and one body line, so the second body line must be
        // absent below.
        ASSERT_TRUE(client_.Command("TOP " + QByteArray::number(number) + " 1").startsWith("+OK"));
        const QList<QByteArray> lines = client_.ReadMultiLine();
        EXPECT_TRUE(lines.contains("Subject: " + QByteArray(subject) + "\r\n"));
        EXPECT_TRUE(lines.contains("Message-Id: <" + QByteArray(subject) + "@example.com>\r\n"));
        EXPECT_TRUE(lines.contains("First body line\r\n"));
        EXPECT_FALSE(lines.contains("Second body line\r\n"));
    }
    EXPECT_TRUE(client_.Command("DELE 1").startsWith("+OK"));
    EXPECT_TRUE(client_.Command("QUIT").startsWith("+OK"));

    // DELE only marks the message and QUIT carries it out. The server is another process, so the
    // count is polled, not read once.
    EXPECT_TRUE(WaitUntil([this] { return server_.MessageCount("alice") == 1; }))
        << "DELE then QUIT must remove the message from the Maildir";
}

TEST_F(DovecotServerTest, RefusesAWrongPasswordWithDovecotsOwnLine)
{
    StartServer();
    ASSERT_EQ(client_.Command("USER alice"), "+OK\r\n");
    EXPECT_EQ(client_.Command("PASS wrong"), "-ERR [AUTH] Authentication failed.\r\n");
}

TEST_F(DovecotServerTest, MailboxFollowsMessagesAddedAndRemovedWhileRunning)
{
    StartServer();
    EXPECT_EQ(server_.MessageCount("alice"), 0);
    const QString first = Add("One");
    const QString second = Add("Two");
    Add("Three");
    EXPECT_EQ(server_.MessageCount("alice"), 3);

    EXPECT_TRUE(server_.RemoveMessage("alice", second));
    // The same name a second time finds nothing to remove, and the count below shows that nothing
    // else went instead.
    EXPECT_FALSE(server_.RemoveMessage("alice", second));
    EXPECT_EQ(server_.MessageCount("alice"), 2);

    // Logging in comes after the changes because a POP3 session numbers its messages at login.
    // With "Two" gone, "Three" is number 2.
    LogIn();
    EXPECT_TRUE(client_.Command("STAT").startsWith("+OK 2 "));
    ASSERT_TRUE(client_.Command("TOP 2 1").startsWith("+OK"));
    EXPECT_TRUE(client_.ReadMultiLine().contains("Subject: Three\r\n"));
    EXPECT_TRUE(client_.Command("QUIT").startsWith("+OK"));

    // After a session Dovecot has moved the messages to cur/ under longer names.
    EXPECT_TRUE(server_.RemoveMessage("alice", first));
    EXPECT_EQ(server_.MessageCount("alice"), 1);
    EXPECT_TRUE(server_.RemoveAllMessages("alice"));
    EXPECT_EQ(server_.MessageCount("alice"), 0);
    // An unknown user gives -1, which keeps it apart from the 0 of an empty mailbox.
    EXPECT_EQ(server_.MessageCount("nobody"), -1);
}

// Each pair breaks one rule: a colon in the name, a colon in the password, a line break that would
// begin another user's entry, a path as the name, and an empty name. The server is not started, so
// the refusal must come from AddUser() itself.
TEST(DovecotServerInputTest, RefusesUsersTheUserFileCannotHold)
{
    DovecotServer server(KORVEL_SELFTEST_PORT);
    for (const auto& [name, password] : {std::pair{"al:ice", "secret"}, std::pair{"alice", "se:cret"},
                                         std::pair{"alice", "secret\nbob:{PLAIN}x"}, std::pair{"../x", "secret"},
                                         std::pair{"", "secret"}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(server.AddUser(name, password));
        EXPECT_FALSE(server.ErrorText().isEmpty());
    }
}

} // namespace
} // namespace korvel::test
