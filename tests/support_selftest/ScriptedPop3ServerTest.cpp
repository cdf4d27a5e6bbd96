// The scripted server plays its script to a real socket on the same event
// loop, records what the client sent, and reports departures with both texts.

#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>

namespace korvel::test {
namespace {

// Never blocks: the server runs on this thread too.
class AsyncClient {
public:
    bool Connect(quint16 port)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        // connectToHost() returns at once; WaitUntil() then turns the event loop, which lets the
        // server on this thread do its part.
        return WaitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }
    QByteArray ReadLine()
    {
        // When the wait runs out, the result is not a full line but what has come so far, so the
        // caller's comparison fails.
        WaitUntil([this] { return socket_.canReadLine(); });
        return socket_.readLine();
    }
    void Write(const QByteArray& bytes)
    {
        socket_.write(bytes);
        socket_.flush();
    }
    bool WaitForServerClose()
    {
        return WaitUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; });
    }
    void Close() { socket_.disconnectFromHost(); }

private:
    QTcpSocket socket_;
};

// Script text and direct calls add to one list of steps, played in the order they were added: the
// reply to PASS is the Send() after the first script.
TEST(ScriptedPop3ServerTest, PlaysADialogueInPiecesAndRecordsTheTranscript)
{
    ScriptedPop3Server server;
    server.AddScript(R"(
        # greeting, then the login
        S: +OK ready
        C: USER alice
        S: +OK
        C: PASS secret
    )");
    server.Send("+OK logged in\r\n+OK 2 320\r\n");  // two replies in one write
    server.Expect("TOP 1 1\r\n");
    // The cuts fall inside "+OK" and between "\r" and "\n", so the client sees whole lines only
    // after joining pieces: "+O" and "K\r\n" make the first.
    server.SendInPieces({"+O", "K\r\nSubject: Hi\r", "\n\r\n.\r\n"});
    server.AddScript("C: QUIT\nS: +OK bye\nCLOSE");
    ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();

    AsyncClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    EXPECT_EQ(client.ReadLine(), "+OK ready\r\n");
    client.Write("USER alice\r\n");
    EXPECT_EQ(client.ReadLine(), "+OK\r\n");
    client.Write("PASS secret\r\n");
    EXPECT_EQ(client.ReadLine(), "+OK logged in\r\n");
    EXPECT_EQ(client.ReadLine(), "+OK 2 320\r\n");
    client.Write("TOP 1 1\r\n");
    for (const QByteArray line : {"+OK\r\n", "Subject: Hi\r\n", "\r\n", ".\r\n"})
        EXPECT_EQ(client.ReadLine(), line);
    client.Write("QUIT\r\n");
    EXPECT_EQ(client.ReadLine(), "+OK bye\r\n");

    EXPECT_TRUE(client.WaitForServerClose());
    EXPECT_TRUE(server.WaitForScriptEnd()) << server.Report().toStdString();
    // Only the client's bytes are recorded, joined without separators; the server's replies do not
    // appear.
    EXPECT_EQ(server.Transcript(), "USER alice\r\nPASS secret\r\nTOP 1 1\r\nQUIT\r\n");
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(ScriptedPop3ServerTest, ReportsAMismatchWithBothTextsAndLetsTheClientGo)
{
    ScriptedPop3Server server;
    server.AddScript("S: +OK ready\nC: USER alice\nS: +OK");
    ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();

    AsyncClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    client.ReadLine();
    client.Write("USER bob\r\n");

    EXPECT_FALSE(server.WaitForScriptEnd());
    ASSERT_EQ(server.Failures().size(), 1);
    const QString failure = server.Failures().first();
    // In a raw string \r\n is four plain characters, so this expects the report to show line ends
    // in escaped form.
    EXPECT_TRUE(failure.contains(R"("USER bob\r\n")")) << failure.toStdString();
    EXPECT_TRUE(failure.contains(R"("USER alice\r\n")")) << failure.toStdString();
    EXPECT_TRUE(client.WaitForServerClose());
}

TEST(ScriptedPop3ServerTest, SilenceHoldsTheScriptAndTheNextConnectionGoesOn)
{
    ScriptedPop3Server server;
    server.AddScript(R"(
        S: +OK first
        SILENT
        S: +OK resumed
        CLIENT-CLOSES
        S: +OK second
        C: QUIT
    )");
    ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();

    AsyncClient first;
    ASSERT_TRUE(first.Connect(server.Port()));
    EXPECT_EQ(first.ReadLine(), "+OK first\r\n");
    // Reaching SILENT satisfies the wait although steps remain; they are played only after
    // Resume().
    EXPECT_TRUE(server.WaitForScriptEnd()) << "the script waits at the silence";
    server.Resume();
    EXPECT_EQ(first.ReadLine(), "+OK resumed\r\n");
    // This close is what the CLIENT-CLOSES step waits for; the steps after it are then played to
    // the next connection.
    first.Close();

    AsyncClient second;
    ASSERT_TRUE(second.Connect(server.Port()));
    EXPECT_EQ(second.ReadLine(), "+OK second\r\n");
    second.Write("QUIT\r\n");
    EXPECT_TRUE(server.WaitForScriptEnd()) << server.Report().toStdString();
    // The first client sent nothing, yet it keeps its own empty entry, so positions match the
    // order of connections.
    EXPECT_EQ(server.ConnectionTranscripts(), (QList<QByteArray>{"", "QUIT\r\n"}));
}

// Each of the two endless steps takes up one connection and ends when its client goes; the script
// gets the third, hence the count of 3.
TEST(ScriptedPop3ServerTest, TrickleAndFloodSendUntilTheClientClosesAndTheScriptGoesOn)
{
    ScriptedPop3Server server;
    server.Trickle("ab", 5);
    server.Flood("xyz");
    server.AddScript("S: +OK ready\nCLOSE");
    ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();

    for (const QByteArray& expected : {QByteArray("abababab"), QByteArray("xyzxyzxyz")}) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.Port());
        // Forty bytes need 20 rounds of "ab" or 14 of "xyz", well beyond the 8 or 9 bytes
        // compared, so the sending must really repeat.
        ASSERT_TRUE(WaitUntil([&client] { return client.bytesAvailable() >= 40; }));
        EXPECT_TRUE(client.readAll().startsWith(expected));
        // abort() drops the connection at once, without waiting for the stream to end, which it
        // would not do by itself.
        client.abort();
    }
    AsyncClient last;
    ASSERT_TRUE(last.Connect(server.Port()));
    EXPECT_EQ(last.ReadLine(), "+OK ready\r\n");
    EXPECT_TRUE(last.WaitForServerClose());
    EXPECT_TRUE(server.WaitForScriptEnd()) << server.Report().toStdString();
    EXPECT_EQ(server.ConnectionCount(), 3);
}

TEST(ScriptedPop3ServerTest, AClientThatClosesEarlyIsAFailure)
{
    ScriptedPop3Server server;
    server.AddScript("S: +OK ready\nC: USER alice");
    ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();

    AsyncClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    client.ReadLine();
    // "USER al" agrees with the start of the expected line and has no line end, so it is the close
    // that makes the failure, not a mismatch.
    client.Write("USER al");
    // disconnectFromHost() first sends what is still buffered, so the partial command reaches the
    // server before the close.
    client.Close();

    EXPECT_FALSE(server.WaitForScriptEnd());
    // Only the first failure is looked at; unlike in the mismatch test, the number of failures is
    // left open.
    ASSERT_FALSE(server.Failures().isEmpty());
    EXPECT_TRUE(server.Failures().first().contains(R"("USER al")")) << server.Report().toStdString();
}

} // namespace
} // namespace korvel::test
