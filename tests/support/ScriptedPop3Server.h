#pragma once
// An in-process POP3 server that plays a script, for exact byte sequences
// and faults. It runs on the test's own event loop, in the thread of the
// code under test, so tests wait with WaitForScriptEnd / WaitUntil, which
// keep the loop turning.
//
// A script is one timeline of steps across connections: the first
// connection plays steps from the start; after a CloseConnection (or the
// client's expected close) the next connection goes on with the next step.
// One connection at a time: a new one waits until the current one has ended.
// A connection that comes after the last step is a failure.
//
//     ScriptedPop3Server server;            // 127.0.0.1:110 (NETNS tests); 0 = any free port
//     server.AddScript(R"(
//         S: +OK ready
//         C: USER alice
//         S: +OK
//         C: PASS secret
//         S: -ERR [AUTH] Authentication failed.
//         CLOSE
//     )");
//     ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();
//     ... start the code under test on server.Port() ...
//     EXPECT_TRUE(server.WaitForScriptEnd()) << server.Report().toStdString();

#include "tests/support/WaitUntil.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <thread>

class QTcpSocket;

namespace korvel::test {

class ScriptedPop3Server : public QObject {
    Q_OBJECT
public:
    // Time between the writes of SendInPieces, so that each piece is likely
    // to reach the client in a read of its own (a test must still pass if
    // two pieces arrive together: it is the same byte stream).
    static constexpr int kPieceGapMs = 20;

    explicit ScriptedPop3Server(quint16 port = 110, QObject* parent = nullptr);
    ~ScriptedPop3Server() override;

    // --- The script. Steps play in the order they were added. ---
    // Sends bytes exactly as given, in one write (several replies in one
    // write: put them all in one call).
    ScriptedPop3Server& Send(const QByteArray& bytes);
    // Sends the pieces in separate writes, letting the event loop turn
    // between them.
    ScriptedPop3Server& SendInPieces(const QList<QByteArray>& pieces);
    // The client must next write exactly these bytes. Bytes are compared as
    // they come: a difference fails the script at once (both texts go into
    // Failures()), which also closes the connection so the client is not
    // left waiting.
    ScriptedPop3Server& Expect(const QByteArray& bytes);
    // The client must now close the connection without writing anything more.
    ScriptedPop3Server& ExpectClientClose();
    // The server closes the connection (after what it sent has gone out).
    ScriptedPop3Server& CloseConnection();
    // The server stays silent with the connection open: the script stops
    // here until the test calls Resume().
    ScriptedPop3Server& StaySilent();
    // A hostile server that never stops: sends pattern over and over, one
    // byte every gapMs, until the client closes the connection (the step
    // then ends and the script goes on with the next connection).
    ScriptedPop3Server& Trickle(const QByteArray& pattern, int gapMs);
    // The same as fast as the connection takes it, from a thread of its
    // own, so the client's thread sees bytes arriving all the time.
    ScriptedPop3Server& Flood(const QByteArray& pattern);
    // Adds the steps of a text script, one step per line:
    //   "S: text"  sends text + CR LF        "C: text"  expects text + CR LF
    //   "CLOSE"    CloseConnection()         "CLIENT-CLOSES"  ExpectClientClose()
    //   "SILENT"   StaySilent()
    // Leading blanks of a line are ignored; after "S:" or "C:" one blank is
    // skipped and the rest is taken exactly ("S:" alone sends an empty line).
    // Empty lines and lines beginning with '#' are skipped. A line of any
    // other form is a failure of the script (see Failures()).
    ScriptedPop3Server& AddScript(const QString& script);

    // --- Running. ---
    // Starts listening on 127.0.0.1. False (ErrorText() says why) when the
    // port cannot be had.
    bool Listen();
    quint16 Port() const;
    QString ErrorText() const;
    // Goes on past a StaySilent step.
    void Resume();

    // Nothing more will happen on the server's side by itself: every step
    // is played, or the script waits at StaySilent, or it has failed.
    bool IsScriptOver() const;
    bool HasFailed() const;
    // Waits (processing events) until IsScriptOver(); true when the script
    // got there without a failure.
    bool WaitForScriptEnd(int timeoutMs = kGenerousWaitMs);

    // --- What happened. ---
    // Mismatches and other departures from the script, each a sentence that
    // shows the expected and the actual bytes (CR, LF and other control
    // bytes written as \r, \n, \xHH).
    QStringList Failures() const;
    // Everything clients sent, all connections one after the other.
    QByteArray Transcript() const;
    // The same, one entry per accepted connection.
    QList<QByteArray> ConnectionTranscripts() const;
    int ConnectionCount() const;
    bool IsClientConnected() const;
    // Failures, the step the script stands at and the transcript, for the
    // message of a failed assertion.
    QString Report() const;

    // Bytes written in a readable form: "+OK\r\n".
    static QString Printable(const QByteArray& bytes);

private:
    enum class StepKind { Send, SendInPieces, Expect, ExpectClientClose, CloseConnection, StaySilent, Trickle, Flood };
    struct Step {
        StepKind kind;
        QList<QByteArray> bytes;
    };

    ScriptedPop3Server& AddStep(StepKind kind, QList<QByteArray> bytes = {});
    void OnNewConnection();
    void OnClientData();
    void OnClientClosed();
    void Play();
    bool TryMatchExpected(const QByteArray& expected);
    void Fail(const QString& text);
    void DropClient();
    QString DescribeStep(int index) const;
    bool IsEndlessStep(int index) const;
    void TrickleOneByte();
    void StartFlood(const QByteArray& pattern);
    void StopSending();
    // The client ended an endless step: the script goes on.
    void EndlessStepEnded();

    quint16 requestedPort_;
    QTcpServer listener_;
    QPointer<QTcpSocket> client_;
    QList<Step> steps_;
    int nextStep_ = 0;
    int nextPiece_ = 0;
    QTimer pieceTimer_;
    QTimer trickleTimer_;
    qsizetype tricklePosition_ = 0;
    std::thread flood_;
    std::atomic<bool> floodStop_ { false };
    QByteArray unmatched_;  // client bytes not yet consumed by an Expect step
    QList<QByteArray> transcripts_;
    QStringList failures_;
    QString error_;
};

} // namespace korvel::test
