/*
 * Plays a list of steps against one client at a time and records where the client departs from it.
 * Play is the engine: it runs steps from nextStep_ until one has to wait, and is called again when
 * a client connects, sends or closes, when a timer fires, or when the test adds a step or resumes.
 * Client bytes gather in unmatched_ until an Expect step takes them. Connections end through
 * DropClient, which resets the state of one connection but leaves nextStep_, so the next client
 * carries on the same script. Flood alone uses a second thread, which must be joined before its
 * socket is given up.
 */
#include "tests/support/ScriptedPop3Server.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace korvel::test {

namespace {

const QByteArray kCrLf = "\r\n";

} // namespace

ScriptedPop3Server::ScriptedPop3Server(quint16 port, QObject* parent)
    : QObject(parent), requestedPort_(port)
{
    pieceTimer_.setSingleShot(true);
    pieceTimer_.setInterval(kPieceGapMs);
    connect(&pieceTimer_, &QTimer::timeout, this, &ScriptedPop3Server::Play);
    connect(&trickleTimer_, &QTimer::timeout, this, &ScriptedPop3Server::TrickleOneByte);
    connect(&listener_, &QTcpServer::newConnection, this, &ScriptedPop3Server::OnNewConnection);
}

ScriptedPop3Server::~ScriptedPop3Server()
{
    // The flood thread uses this object and the socket's descriptor, so it is joined before either
    // goes. The signals are cut before the abort, or OnClientClosed would run in the middle of
    // destruction.
    StopSending();
    if (client_) {
        client_->disconnect(this);
        client_->abort();
        delete client_;
    }
}

ScriptedPop3Server& ScriptedPop3Server::AddStep(StepKind kind, QList<QByteArray> bytes)
{
    steps_.append(Step{kind, std::move(bytes)});
    // A step added while a connection waits at the end of the script plays now.
    if (client_)
        QTimer::singleShot(0, this, &ScriptedPop3Server::Play);
    return *this;
}

ScriptedPop3Server& ScriptedPop3Server::Send(const QByteArray& bytes)
{
    return AddStep(StepKind::Send, {bytes});
}

ScriptedPop3Server& ScriptedPop3Server::SendInPieces(const QList<QByteArray>& pieces)
{
    return AddStep(StepKind::SendInPieces, pieces);
}

ScriptedPop3Server& ScriptedPop3Server::Expect(const QByteArray& bytes)
{
    return AddStep(StepKind::Expect, {bytes});
}

ScriptedPop3Server& ScriptedPop3Server::ExpectClientClose()
{
    return AddStep(StepKind::ExpectClientClose);
}

ScriptedPop3Server& ScriptedPop3Server::CloseConnection()
{
    return AddStep(StepKind::CloseConnection);
}

ScriptedPop3Server& ScriptedPop3Server::StaySilent()
{
    return AddStep(StepKind::StaySilent);
}

ScriptedPop3Server& ScriptedPop3Server::Trickle(const QByteArray& pattern, int gapMs)
{
    trickleTimer_.setInterval(gapMs);
    return AddStep(StepKind::Trickle, {pattern});
}

ScriptedPop3Server& ScriptedPop3Server::Flood(const QByteArray& pattern)
{
    return AddStep(StepKind::Flood, {pattern});
}

// Blank lines and '#' lines count in the reported line number, which starts at 1. A line that is
// not understood does not end the reading: later steps are still added, but Play runs none of them
// once a failure is recorded.
ScriptedPop3Server& ScriptedPop3Server::AddScript(const QString& script)
{
    const QStringList lines = script.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        while (line.startsWith(' ') || line.startsWith('\t'))
            line.remove(0, 1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const auto payload = [&line] {
            QString rest = line.mid(2);
            if (rest.startsWith(' '))
                rest.remove(0, 1);
            return rest.toUtf8() + kCrLf;
        };
        if (line.startsWith("S:"))
            Send(payload());
        else if (line.startsWith("C:"))
            Expect(payload());
        else if (line == "CLOSE")
            CloseConnection();
        else if (line == "CLIENT-CLOSES")
            ExpectClientClose();
        else if (line == "SILENT")
            StaySilent();
        else
            Fail(QString("script line %1 is not understood: \"%2\"").arg(i + 1).arg(line));
    }
    return *this;
}

bool ScriptedPop3Server::Listen()
{
    if (listener_.isListening())
        return true;
    if (!listener_.listen(QHostAddress::LocalHost, requestedPort_)) {
        error_ = QString("ScriptedPop3Server: cannot listen on 127.0.0.1:%1: %2")
                     .arg(requestedPort_)
                     .arg(listener_.errorString());
        return false;
    }
    return true;
}

quint16 ScriptedPop3Server::Port() const
{
    return listener_.serverPort();
}

QString ScriptedPop3Server::ErrorText() const
{
    return error_;
}

void ScriptedPop3Server::Resume()
{
    // Does nothing at any other step. With no client connected the step is still passed, and the
    // next connection starts after it.
    if (nextStep_ < steps_.size() && steps_[nextStep_].kind == StepKind::StaySilent) {
        ++nextStep_;
        Play();
    }
}

bool ScriptedPop3Server::IsScriptOver() const
{
    if (HasFailed() || nextStep_ >= steps_.size())
        return true;
    return steps_[nextStep_].kind == StepKind::StaySilent;
}

bool ScriptedPop3Server::HasFailed() const
{
    return !failures_.isEmpty();
}

bool ScriptedPop3Server::WaitForScriptEnd(int timeoutMs)
{
    // The state is asked again afterwards, so a timeout and a failed script both give false.
    WaitUntil([this] { return IsScriptOver(); }, timeoutMs);
    return IsScriptOver() && !HasFailed();
}

QStringList ScriptedPop3Server::Failures() const
{
    return failures_;
}

QByteArray ScriptedPop3Server::Transcript() const
{
    QByteArray all;
    for (const QByteArray& one : transcripts_)
        all += one;
    return all;
}

QList<QByteArray> ScriptedPop3Server::ConnectionTranscripts() const
{
    return transcripts_;
}

int ScriptedPop3Server::ConnectionCount() const
{
    return int(transcripts_.size());
}

bool ScriptedPop3Server::IsClientConnected() const
{
    return client_ != nullptr;
}

QString ScriptedPop3Server::Printable(const QByteArray& bytes)
{
    QString text;
    for (const char c : bytes) {
        // Without the cast a signed char such as 0xE9 would be a negative number; with it the byte
        // prints as \xe9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\\')
            text += "\\\\";
        else if (byte < 0x20 || byte >= 0x7f)
            text += QString("\\x%1").arg(byte, 2, 16, QChar('0'));
        else
            text += QChar(c);
    }
    return text;
}

QString ScriptedPop3Server::DescribeStep(int index) const
{
    if (index >= steps_.size())
        return "the end of the script";
    const Step& step = steps_[index];
    const QString number = QString("step %1 ").arg(index + 1);
    switch (step.kind) {
    case StepKind::Send:
        return number + "(send \"" + Printable(step.bytes.value(0)) + "\")";
    case StepKind::SendInPieces:
        return number + "(send in pieces \"" + Printable(step.bytes.join()) + "\")";
    case StepKind::Expect:
        return number + "(expect \"" + Printable(step.bytes.value(0)) + "\")";
    case StepKind::ExpectClientClose:
        return number + "(expect the client to close)";
    case StepKind::CloseConnection:
        return number + "(close the connection)";
    case StepKind::StaySilent:
        return number + "(stay silent)";
    case StepKind::Trickle:
        return number + "(trickle \"" + Printable(step.bytes.value(0)) + "\" until the client closes)";
    case StepKind::Flood:
        return number + "(flood \"" + Printable(step.bytes.value(0)) + "\" until the client closes)";
    }
    return number;
}

QString ScriptedPop3Server::Report() const
{
    QStringList lines = failures_;
    lines << "script stands at " + DescribeStep(nextStep_) + QString(" of %1").arg(steps_.size());
    lines << "client sent: \"" + Printable(Transcript()) + "\"";
    return lines.join('\n');
}

void ScriptedPop3Server::Fail(const QString& text)
{
    // Recorded before the connection is dropped: from here on HasFailed stops Play, and
    // OnNewConnection turns away clients still in the queue.
    failures_ << text;
    pieceTimer_.stop();
    // Closing frees the client from waiting for a reply that will not come.
    DropClient();
}

bool ScriptedPop3Server::IsEndlessStep(int index) const
{
    return index < steps_.size()
        && (steps_[index].kind == StepKind::Trickle || steps_[index].kind == StepKind::Flood);
}

void ScriptedPop3Server::TrickleOneByte()
{
    // The timer ends itself when a tick finds no client or a step of another kind.
    if (!client_ || !IsEndlessStep(nextStep_))
        return trickleTimer_.stop();
    const QByteArray& pattern = steps_[nextStep_].bytes.value(0);
    // The position counts up and wraps by the remainder: for "ab", positions 0, 1, 2 send a, b, a.
    // The pattern must not be empty.
    client_->write(pattern.mid(tricklePosition_++ % pattern.size(), 1));
    client_->flush();
}

void ScriptedPop3Server::StartFlood(const QByteArray& pattern)
{
    // Whole patterns in one block, so a partial send keeps their order.
    QByteArray block = pattern;
    // A pattern of 3 bytes gives a block of 65538 bytes, the first multiple of 3 that reaches
    // 65536. Ending on a whole pattern lets the offset wrap to 0 without a break in the sequence.
    // An empty pattern would never get there.
    while (block.size() < 64 * 1024)
        block += pattern;
    // Read here, on the server's thread, because the QTcpSocket must not be used from the flood
    // thread; that thread gets only the number and its own copy of the block.
    const int fd = int(client_->socketDescriptor());
    floodStop_ = false;
    flood_ = std::thread([this, fd, block] {
        qsizetype offset = 0;
        while (!floodStop_) {
            // MSG_DONTWAIT makes a full send buffer return EAGAIN instead of blocking, so
            // floodStop_ is looked at again. MSG_NOSIGNAL turns a closed peer into an error
            // instead of a SIGPIPE that could end the test program.
            const ssize_t sent = ::send(fd, block.constData() + offset, size_t(block.size() - offset),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                offset = (offset + sent) % block.size();
            } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
                // Waits for room without spinning, but at most 20 ms at a time, which bounds how
                // long StopSending waits in join.
                pollfd writable { fd, POLLOUT, 0 };
                ::poll(&writable, 1, 20);
            } else {
                // The client has gone: tell the server's own thread.
                QMetaObject::invokeMethod(this, [this] { EndlessStepEnded(); }, Qt::QueuedConnection);
                return;
            }
        }
    });
}

// Can be called when nothing is being sent. The flag is set before the join, or the join would
// wait for a loop that has no reason to end.
void ScriptedPop3Server::StopSending()
{
    trickleTimer_.stop();
    tricklePosition_ = 0;
    floodStop_ = true;
    if (flood_.joinable())
        flood_.join();
}

void ScriptedPop3Server::EndlessStepEnded()
{
    StopSending();
    // Both the flood thread and OnClientClosed can report the end of a step. A call that finds no
    // client, or a step that is not endless, leaves the script where it is.
    if (!client_ || !IsEndlessStep(nextStep_))
        return;
    ++nextStep_;
    DropClient();
}

void ScriptedPop3Server::DropClient()
{
    // The flood thread writes to the socket's descriptor: it stops first.
    StopSending();
    QTcpSocket* socket = client_;
    // Cleared before the socket closes, so OnNewConnection can take the next client while the old
    // socket still sends its last bytes.
    client_ = nullptr;
    unmatched_.clear();
    nextPiece_ = 0;
    if (!socket)
        return;
    // The listener has already signalled the clients in its queue and will not do so again, so the
    // queue has to be looked at from here. The timer lets the caller, often Play, return first.
    if (listener_.hasPendingConnections())
        QTimer::singleShot(0, this, &ScriptedPop3Server::OnNewConnection);
    // From here the old socket reports nothing to this object: its late bytes would end up in the
    // next connection's transcript, and its close would be taken for the next client's.
    socket->disconnect(this);
    // A socket that is already closed will not emit disconnected again, so waiting for that signal
    // would leave it undeleted.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Lets what was written go out first, then closes.
    socket->disconnectFromHost();
}

void ScriptedPop3Server::OnNewConnection()
{
    // One connection at a time: a client that reconnects before its old
    // connection's end has been seen waits in the queue until then.
    while (!client_ && listener_.hasPendingConnections()) {
        QTcpSocket* socket = listener_.nextPendingConnection();
        // After a failure clients are turned away without a further message, so the list keeps to
        // the first cause. Refused connections get no transcript and do not count in
        // ConnectionCount.
        if (HasFailed() || nextStep_ >= steps_.size()) {
            if (!HasFailed())
                failures_ << QString("an unscripted connection came at %1").arg(DescribeStep(nextStep_));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        client_ = socket;
        socket->setParent(this);
        transcripts_.append(QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedPop3Server::OnClientData);
        connect(socket, &QTcpSocket::disconnected, this, &ScriptedPop3Server::OnClientClosed);
        // Played at once, without waiting for client bytes, because in POP3 the server speaks
        // first.
        Play();
    }
}

void ScriptedPop3Server::OnClientData()
{
    if (!client_)
        return;
    const QByteArray bytes = client_->readAll();
    transcripts_.last() += bytes;
    unmatched_ += bytes;
    Play();
}

void ScriptedPop3Server::OnClientClosed()
{
    if (!client_)
        return;
    // Bytes may arrive together with the close.
    const QByteArray last = client_->readAll();
    transcripts_.last() += last;
    unmatched_ += last;
    // Lets Expect steps take the last bytes before the close is judged. Play may itself fail or
    // drop the client, and then nothing is left to do here.
    Play();
    if (HasFailed() || !client_)
        return;
    if (IsEndlessStep(nextStep_))
        return EndlessStepEnded();
    // A close is accepted after the last step just as at StaySilent. At StaySilent the step is not
    // passed, so a later connection also waits there until Resume.
    const StepKind at = nextStep_ < steps_.size() ? steps_[nextStep_].kind : StepKind::StaySilent;
    if (at == StepKind::ExpectClientClose) {
        if (unmatched_.isEmpty())
            ++nextStep_;
        else
            failures_ << "the client sent \"" + Printable(unmatched_) + "\" before closing, at "
                             + DescribeStep(nextStep_);
    } else if (at != StepKind::StaySilent) {
        failures_ << "the client closed the connection at " + DescribeStep(nextStep_)
                         + "; unmatched bytes: \"" + Printable(unmatched_) + "\"";
    }
    DropClient();
}

// Compares only as many bytes as both sides have. Against "QUIT\r\n", "QU" returns false and waits
// for more, "QX" fails at once, and "QUIT\r\nNOOP" matches and leaves "NOOP" for the next step.
// False therefore means either wait or failed, and Play returns in both cases.
bool ScriptedPop3Server::TryMatchExpected(const QByteArray& expected)
{
    const qsizetype compared = qMin(expected.size(), unmatched_.size());
    if (unmatched_.left(compared) != expected.left(compared)) {
        Fail("at " + DescribeStep(nextStep_) + " the client sent \"" + Printable(unmatched_)
             + "\" but the script expected \"" + Printable(expected) + "\"");
        return false;
    }
    if (unmatched_.size() < expected.size())
        return false;
    unmatched_.remove(0, expected.size());
    return true;
}

// Safe to call at any moment on the server's thread: a waiting step returns without moving
// nextStep_, and the next call takes it up again.
void ScriptedPop3Server::Play()
{
    while (client_ && !HasFailed() && nextStep_ < steps_.size()) {
        const Step& step = steps_[nextStep_];
        switch (step.kind) {
        case StepKind::Send:
            client_->write(step.bytes.value(0));
            client_->flush();
            ++nextStep_;
            break;
        case StepKind::SendInPieces:
            // Client bytes can call Play during the gap; without this check they would bring the
            // next piece out early.
            if (pieceTimer_.isActive())
                return;
            if (nextPiece_ < step.bytes.size()) {
                client_->write(step.bytes[nextPiece_++]);
                client_->flush();
            }
            // The gap comes only between pieces: three pieces take two timer runs, and after the
            // last one the script goes straight on.
            if (nextPiece_ < step.bytes.size()) {
                pieceTimer_.start();
                return;
            }
            nextPiece_ = 0;
            ++nextStep_;
            break;
        case StepKind::Expect:
            if (!TryMatchExpected(step.bytes.value(0)))
                return;
            ++nextStep_;
            break;
        case StepKind::ExpectClientClose:
            // Only checks for stray bytes here; OnClientClosed moves past the step when the close
            // comes.
            if (!unmatched_.isEmpty())
                Fail("at " + DescribeStep(nextStep_) + " the client sent \"" + Printable(unmatched_)
                     + "\" instead of closing");
            return;
        case StepKind::CloseConnection:
            // Moved on before the drop, so the next connection starts with the step after this one
            // and does not close at once.
            ++nextStep_;
            DropClient();
            return;
        case StepKind::StaySilent:
            return;
        case StepKind::Trickle:
            // Play comes here again whenever the client sends something; restarting the timer each
            // time would put off the next byte.
            if (!trickleTimer_.isActive())
                trickleTimer_.start();
            return;
        case StepKind::Flood:
            // Starts the thread once per flood. Assigning a new std::thread over one still
            // joinable would terminate the program.
            if (!flood_.joinable())
                StartFlood(step.bytes.value(0));
            return;
        }
    }
}

} // namespace korvel::test
