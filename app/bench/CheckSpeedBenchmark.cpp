// How long one check takes against a real Dovecot behind a slow network:
// the sequential session (PIPELINING hidden from the CAPA reply), the
// pipelined one, and a lower bound (the server's reply bytes at the
// loopback speed measured here, plus three round trips), the pipelined
// check without delay (the session's and Dovecot's own time) and the peak
// memory of this program (relay included) during each check. Needs root, in a
// network namespace of its own, where Dovecot listens on 127.0.0.1:110:
//
//     tests/support/in-netns.sh build/bin/bench_check_speed [--full]
//
// Without --full the sequential check of 10,000 messages at a 30 ms round
// trip (over five minutes) is skipped.

#include "app/CheckCycle.h"
#include "app/bench/DelayProxy.h"
#include "dialup/DialUp.h"
#include "settings/Account.h"
#include "settings/SettingsOptions.h"
#include "tests/app/RecordingCheckCycleView.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace korvel::bench {
namespace {

using test::DovecotServer;

// No check here should come near this; past it the run gives up.
constexpr qint64 kCheckLimitMs = 15 * 60 * 1000;

// A header as real mail has it: a chain of Received lines and the usual
// fields, about 700 bytes with the one-line body.
QByteArray Message(int n)
{
    const QByteArray received = QStringLiteral(
        "Received: from mx%1.mail.example.net (mx%1.mail.example.net [192.0.2.%2])\r\n"
        "\tby mail.example.org (Postfix) with ESMTPS id 4Xk%3Qz\r\n"
        "\tfor <alice@example.org>; Mon, 3 Jun 2024 10:00:00 +0000 (UTC)\r\n"
        "Received: from [198.51.100.%2] (host-%3.customer.example.com [198.51.100.%2])\r\n"
        "\tby mx%1.mail.example.net with ESMTPSA id a%3b\r\n"
        "\tfor <alice@example.org>; Mon, 3 Jun 2024 09:59:58 +0000 (UTC)\r\n")
                                     .arg(n % 7)
                                     .arg(n % 250 + 1)
                                     .arg(n)
                                     .toLatin1();
    return received
        + test::MakeRawMessage(QStringLiteral("Sender %1 <sender%1@example.com>").arg(n % 97),
                               QStringLiteral("Alice Example <alice@example.org>"),
                               QStringLiteral("Weekly report number %1 for the project team").arg(n),
                               QStringLiteral("<%1.report@mail.example.com>").arg(n),
                               QStringLiteral("Body of message %1.").arg(n));
}

// Runs the event loop until done() or the limit.
template <typename Done> bool RunUntil(Done done, qint64 limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Bytes per millisecond from one socket to another on 127.0.0.1, through
// this program's own event loop as a check's replies go.
double LoopbackBytesPerMs()
{
    constexpr qint64 kBytes = 256LL * 1024 * 1024;
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!RunUntil([&] { return listener.hasPendingConnections(); }, 10000))
        return 0;
    std::unique_ptr<QTcpSocket> receiver(listener.nextPendingConnection());
    const QByteArray chunk(64 * 1024, 'x');
    qint64 sent = 0;
    qint64 received = 0;
    QElapsedTimer timer;
    timer.start();
    QObject::connect(receiver.get(), &QTcpSocket::readyRead, [&] { received += receiver->readAll().size(); });
    auto fill = [&] {
        while (sent < kBytes && sender.bytesToWrite() < 4 * chunk.size()) {
            sender.write(chunk);
            sent += chunk.size();
        }
    };
    QObject::connect(&sender, &QTcpSocket::bytesWritten, fill);
    fill();
    if (!RunUntil([&] { return received >= kBytes; }, 60000))
        return 0;
    return double(kBytes) / std::max<qint64>(1, timer.elapsed());
}

// The peak resident size of this program in kB since the last reset.
long PeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct CheckResult {
    qint64 ms = -1;
    qint64 serverBytes = 0;
    long peakKb = -1;
    int messages = 0;
};

// One whole check of the user's mailbox through the proxy.
std::optional<CheckResult> Check(DelayProxy& proxy, const QString& user, bool hidePipelining)
{
    test::RecordingCheckCycleView view;
    PlainSettingsOptions options;
    options.connectUsingLAN = true;
    NoDialUp dialUp;
    TAccount account { QStringLiteral("127.0.0.1"), user, QStringLiteral("secret") };
    account.MailPort = proxy.Port();
    CheckCycle cycle(view, options, dialUp, account);
    // A loaded machine must not end a long check at the silence limits.
    cycle.SetSilenceLimit(int(kCheckLimitMs));
    cycle.SetReplyLimit(int(kCheckLimitMs));
    proxy.SetHidePipelining(hidePipelining);
    proxy.ResetCounters();
    ResetPeak();

    QElapsedTimer timer;
    timer.start();
    cycle.MailCheckTimerTimer();
    if (!RunUntil([&] { return !cycle.Checking(); }, kCheckLimitMs))
        return std::nullopt;
    CheckResult result;
    result.ms = timer.elapsed();
    result.peakKb = PeakKb();
    cycle.MailCheckTimer().stop();
    if (!view.errorTexts.isEmpty()) {
        std::fprintf(stderr, "check failed: %s\n", qPrintable(view.errorTexts.join(QLatin1Char('|'))));
        return std::nullopt;
    }
    if (cycle.Session().Capabilities().Pipelining == hidePipelining) {
        std::fprintf(stderr, "the session did not run the way asked for\n");
        return std::nullopt;
    }
    result.serverBytes = proxy.ServerBytes();
    result.messages = int(cycle.Mail().AllMessages.size());
    return result;
}

QString Figure(const std::optional<CheckResult>& result)
{
    return result ? QStringLiteral("%1 ms").arg(result->ms) : QStringLiteral("-");
}

int Run(bool full)
{
    test::TempFolder work; // KORVEL.LOG goes here
    if (!work.IsValid() || !QDir::setCurrent(work.Path())) {
        std::fprintf(stderr, "no working folder\n");
        return 1;
    }
    DovecotServer dovecot;
    const QList<int> sizes { 1000, 10000 };
    for (int size : sizes)
        dovecot.AddUser(QStringLiteral("box%1").arg(size), QStringLiteral("secret"));
    if (!dovecot.Start()) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", qPrintable(dovecot.ErrorText()));
        return 1;
    }
    for (int size : sizes)
        for (int n = 1; n <= size; ++n)
            if (dovecot.AddMessage(QStringLiteral("box%1").arg(size), Message(n)).isEmpty()) {
                std::fprintf(stderr, "cannot add a message: %s\n", qPrintable(dovecot.ErrorText()));
                return 1;
            }

    const double bytesPerMs = LoopbackBytesPerMs();
    std::printf("Loopback speed: %.0f MB/s\n", bytesPerMs / 1000.0);
    if (bytesPerMs <= 0)
        return 1;

    // Dovecot indexes a mailbox on its first visit: done before any timing.
    // A second visit without delay is the check's own time, what the
    // session and the server spend apart from the network.
    QMap<int, qint64> noDelayMs;
    {
        DelayProxy direct(dovecot.Port(), 0);
        if (!direct.Listen())
            return 1;
        for (int size : sizes) {
            const QString user = QStringLiteral("box%1").arg(size);
            std::optional<CheckResult> second;
            if (!Check(direct, user, false) || !(second = Check(direct, user, false))) {
                std::fprintf(stderr, "a check of %d messages without delay failed\n", size);
                return 1;
            }
            noDelayMs[size] = second->ms;
        }
    }

    std::printf("%-9s %-6s %-12s %-12s %-12s %-10s %-8s %-10s %-10s\n", "messages", "RTT", "sequential", "pipelined",
                "lower bound", "no delay", "speed-up", "peak seq.", "peak pip.");
    int failures = 0;
    for (int size : sizes) {
        for (int roundTripMs : { 5, 30 }) {
            const QString user = QStringLiteral("box%1").arg(size);
            DelayProxy proxy(dovecot.Port(), roundTripMs * 1000 / 2);
            if (!proxy.Listen())
                return 1;
            const std::optional<CheckResult> pipelined = Check(proxy, user, false);
            std::optional<CheckResult> sequential;
            const bool skipSequential = !full && size * roundTripMs > 100000;
            if (!skipSequential)
                sequential = Check(proxy, user, true);
            if (!pipelined || (!skipSequential && !sequential))
                ++failures;
            if (pipelined && pipelined->messages != size) {
                std::fprintf(stderr, "the check found %d of %d messages\n", pipelined->messages, size);
                ++failures;
            }
            const QString bound = pipelined
                ? QStringLiteral("%1 ms").arg(qint64(pipelined->serverBytes / bytesPerMs) + 3 * roundTripMs)
                : QStringLiteral("-");
            const QString speedUp = pipelined && sequential
                ? QStringLiteral("%1x").arg(double(sequential->ms) / std::max<qint64>(1, pipelined->ms), 0, 'f', 1)
                : QStringLiteral("-");
            const auto peak = [](const std::optional<CheckResult>& r) {
                return r ? QStringLiteral("%1 MB").arg(r->peakKb / 1024) : QStringLiteral("-");
            };
            std::printf("%-9d %-6s %-12s %-12s %-12s %-10s %-8s %-10s %-10s\n", size,
                        qPrintable(QStringLiteral("%1 ms").arg(roundTripMs)),
                        qPrintable(skipSequential ? QStringLiteral("skipped") : Figure(sequential)),
                        qPrintable(Figure(pipelined)), qPrintable(bound),
                        qPrintable(QStringLiteral("%1 ms").arg(noDelayMs[size])), qPrintable(speedUp),
                        qPrintable(peak(sequential)), qPrintable(peak(pipelined)));
            if (pipelined)
                std::printf("          (replies: %lld bytes)\n", static_cast<long long>(pipelined->serverBytes));
            std::fflush(stdout);
        }
    }
    if (!full)
        std::printf("The sequential check of 10000 messages at 30 ms (over five minutes) was skipped; --full runs it.\n");
    return failures;
}

} // namespace
} // namespace korvel::bench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::setenv("LC_ALL", "C", 1);
    const bool full = app.arguments().contains(QStringLiteral("--full"));
    return korvel::bench::Run(full);
}
