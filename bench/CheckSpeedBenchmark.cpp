// How long one check takes against a real Dovecot behind a slow network.
// Its headline, per case, is the pipelined check's time against what the
// network allows: the same check without delay (the session's and Dovecot's
// own time) plus three round trips (connection, login, the first replies),
// as a ratio. Beside it the sequential session (PIPELINING hidden from the
// CAPA reply) and the peak memory of this program (relay included) during
// each check; then ten mailboxes of 1,000 messages checked one after
// another, each on a connection of its own, against one mailbox of 10,000
// plus ten connection set-ups (a check of an empty mailbox); last, IMAP's
// first check of 1,000 and 10,000 unseen messages. Needs root, in
// a network namespace of its own, where Dovecot listens on 127.0.0.1:110
// (IMAP on 143):
//
//     tests/support/in-netns.sh build/bin/bench_check_speed [--full] [--imap]
//
// With --imap only the IMAP figures are taken.
// Without --full the sequential check of 10,000 messages at a 30 ms round
// trip (over five minutes) is skipped. With --no-delay only checks of
// 10,000 messages straight to Dovecot run, five times, each with the wall
// time and this program's processor time per message: the session's own
// cost, to run under a profiler.

#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "bench/DelayProxy.h"
#include "bench/RunUntil.h"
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
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sys/resource.h>

namespace korvel::bench {
namespace {

using test::DovecotServer;

// No check here should come near this; past it the run gives up.
constexpr qint64 kCheckLimitMs = 15 * 60 * 1000;

// A header as real mail has it: a chain of Received lines and the usual
// fields, about 700 bytes with the one-line body.
QByteArray Message(int n)
{
    const QByteArray received
        = QStringLiteral("Received: from mx%1.mail.example.net (mx%1.mail.example.net [192.0.2.%2])\r\n"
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
    qint64 processorUs = 0;
    long peakKb = -1;
    int messages = 0;
};

// This program's processor time, user and system, in microseconds.
qint64 ProcessorUs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

// One whole check of the user's mailbox on port: through the proxy when
// there is one (which then hides PIPELINING from POP3 when asked), else
// straight. IMAP counts the unseen messages, here every one.
std::optional<CheckResult> Check(quint16 port, DelayProxy* proxy, const QString& user, bool hidePipelining,
                                 int expectedMessages, TMailProtocol protocol = TMailProtocol::Pop3)
{
    test::RecordingCheckCycleView view;
    PlainSettingsOptions options;
    options.connectUsingLAN = true;
    NoDialUp dialUp;
    TAccount account {QStringLiteral("127.0.0.1"), user, QStringLiteral("secret")};
    account.MailPort = port;
    account.Protocol = protocol;
    CheckCycle cycle(view, options, dialUp, account);
    CheckScheduler scheduler(view, options);
    scheduler.Add(cycle);
    // A loaded machine must not end a long check at the silence limits.
    cycle.SetSilenceLimit(int(kCheckLimitMs));
    cycle.SetReplyLimit(int(kCheckLimitMs));
    if (proxy) {
        proxy->SetHidePipelining(hidePipelining);
        proxy->ResetCounters();
    }
    ResetPeak();

    QElapsedTimer timer;
    timer.start();
    const qint64 processorStart = ProcessorUs();
    scheduler.MailCheckTimerTimer();
    if (!RunUntil([&] { return !cycle.Checking(); }, kCheckLimitMs))
        return std::nullopt;
    CheckResult result;
    result.ms = timer.elapsed();
    result.processorUs = ProcessorUs() - processorStart;
    result.peakKb = PeakKb();
    scheduler.MailCheckTimer().stop();
    if (!view.errorTexts.isEmpty()) {
        std::fprintf(stderr, "check failed: %s\n", qPrintable(view.errorTexts.join(QLatin1Char('|'))));
        return std::nullopt;
    }
    if (protocol == TMailProtocol::Pop3 && expectedMessages > 0
        && cycle.Session().Capabilities().Pipelining == hidePipelining) {
        std::fprintf(stderr, "the session did not run the way asked for\n");
        return std::nullopt;
    }
    result.serverBytes = proxy ? proxy->ServerBytes() : 0;
    result.messages = int(cycle.Mail().AllMessages.size());
    if (result.messages != expectedMessages) {
        std::fprintf(stderr, "the check found %d of %d messages\n", result.messages, expectedMessages);
        return std::nullopt;
    }
    return result;
}

QString Figure(const std::optional<CheckResult>& result)
{
    return result ? QStringLiteral("%1 ms").arg(result->ms) : QStringLiteral("-");
}

QString Ms(qint64 ms) { return QStringLiteral("%1 ms").arg(ms); }

constexpr int kTenBoxes = 10;
constexpr int kNoDelayRuns = 3;
constexpr int kTenBoxSize = 1000;

QString BoxUser(int size) { return QStringLiteral("box%1").arg(size); }
QString TenBoxUser(int n) { return QStringLiteral("ten%1").arg(n); }
const QString kEmptyUser = QStringLiteral("empty");

bool FillDovecot(DovecotServer& dovecot, const QList<int>& sizes, bool tenBoxes)
{
    QList<QPair<QString, int>> boxes;
    for (int size : sizes)
        boxes.append({BoxUser(size), size});
    if (tenBoxes) {
        for (int n = 1; n <= kTenBoxes; ++n)
            boxes.append({TenBoxUser(n), kTenBoxSize});
        boxes.append({kEmptyUser, 0});
    }
    for (const auto& [user, size] : boxes)
        dovecot.AddUser(user, QStringLiteral("secret"));
    if (!dovecot.Start()) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", qPrintable(dovecot.ErrorText()));
        return false;
    }
    for (const auto& [user, size] : boxes)
        for (int n = 1; n <= size; ++n)
            if (dovecot.AddMessage(user, Message(n)).isEmpty()) {
                std::fprintf(stderr, "cannot add a message: %s\n", qPrintable(dovecot.ErrorText()));
                return false;
            }
    return true;
}

// Checks of 10,000 messages straight to Dovecot, the first one not counted
// (Dovecot indexes the mailbox on its first visit).
int RunNoDelay()
{
    constexpr int kSize = 10000;
    constexpr int kRuns = 5;
    DovecotServer dovecot;
    if (!FillDovecot(dovecot, {kSize}, false) || !Check(dovecot.Port(), nullptr, BoxUser(kSize), false, kSize))
        return 1;
    for (int run = 1; run <= kRuns; ++run) {
        const std::optional<CheckResult> result = Check(dovecot.Port(), nullptr, BoxUser(kSize), false, kSize);
        if (!result)
            return 1;
        std::printf("no delay, %d messages: %lld ms, %.1f us a message, of them %.1f us processor time here\n", kSize,
                    static_cast<long long>(result->ms), result->ms * 1000.0 / kSize,
                    double(result->processorUs) / kSize);
        std::fflush(stdout);
    }
    return 0;
}

// IMAP's first check (every message unseen, none marked read by it): the
// same headline as POP3's, the check against no delay plus three round trips.
template <typename NoDelay> int RunImap(DovecotServer& dovecot, const QList<int>& sizes, NoDelay& noDelayMs)
{
    std::printf("\nIMAP, every message unseen\n%-9s %-6s %-10s %-10s %-16s %-7s %-10s\n", "messages", "RTT", "check",
                "no delay", "no delay+3 RTT", "ratio", "peak");
    int failures = 0;
    for (int size : sizes) {
        for (int roundTripMs : {5, 30}) {
            DelayProxy proxy(dovecot.ImapPort(), roundTripMs * 1000 / 2);
            if (!proxy.Listen())
                return failures + 1;
            const std::optional<qint64> ownMs = noDelayMs(size, TMailProtocol::Imap);
            if (!ownMs)
                return failures + 1;
            const std::optional<CheckResult> check
                = Check(proxy.Port(), &proxy, BoxUser(size), false, size, TMailProtocol::Imap);
            if (!check)
                ++failures;
            const qint64 bound = *ownMs + 3 * roundTripMs;
            std::printf("%-9d %-6s %-10s %-10s %-16s %-7s %-10s\n", size, qPrintable(Ms(roundTripMs)),
                        qPrintable(Figure(check)), qPrintable(Ms(*ownMs)), qPrintable(Ms(bound)),
                        qPrintable(check ? QString::number(double(check->ms) / bound, 'f', 2) : QStringLiteral("-")),
                        qPrintable(check ? QStringLiteral("%1 MB").arg(check->peakKb / 1024) : QStringLiteral("-")));
            std::fflush(stdout);
        }
    }
    return failures;
}

int Run(bool full, bool imapOnly)
{
    const QList<int> sizes {1000, 10000};
    DovecotServer dovecot;
    if (!FillDovecot(dovecot, sizes, true))
        return 1;

    // Dovecot indexes a mailbox on its first visit: done before any timing.
    DelayProxy direct(dovecot.Port(), 0);
    if (!direct.Listen())
        return 1;
    for (int size : sizes)
        if (!Check(direct.Port(), &direct, BoxUser(size), false, size))
            return 1;
    for (int n = 1; n <= kTenBoxes; ++n)
        if (!Check(direct.Port(), &direct, TenBoxUser(n), false, kTenBoxSize))
            return 1;
    // IMAP on its own port, its mailboxes indexed for it too (IMAP keeps
    // the flags POP3 never asks for).
    const bool imap = DovecotServer::HasImap();
    DelayProxy directImap(dovecot.ImapPort(), 0);
    if (imap) {
        if (!directImap.Listen())
            return 1;
        for (int size : sizes)
            if (!Check(directImap.Port(), &directImap, BoxUser(size), false, size, TMailProtocol::Imap))
                return 1;
    }
    // The check's own time, what the session and the server spend apart
    // from the network: the fastest of a few checks without delay (a shared
    // machine only ever slows a run down), taken just before the delayed
    // check it is compared with, so both see the machine alike.
    const auto noDelayMs = [&](int size, TMailProtocol protocol = TMailProtocol::Pop3) -> std::optional<qint64> {
        DelayProxy& relay = protocol == TMailProtocol::Imap ? directImap : direct;
        std::optional<qint64> fastest;
        for (int run = 0; run < kNoDelayRuns; ++run) {
            const std::optional<CheckResult> result = Check(relay.Port(), &relay, BoxUser(size), false, size, protocol);
            if (!result)
                return std::nullopt;
            fastest = std::min(fastest.value_or(result->ms), result->ms);
        }
        return fastest;
    };
    if (imapOnly)
        return imap ? RunImap(dovecot, sizes, noDelayMs) : 1;

    std::printf("%-9s %-6s %-10s %-10s %-16s %-7s %-12s %-8s %-10s %-10s\n", "messages", "RTT", "pipelined", "no delay",
                "no delay+3 RTT", "ratio", "sequential", "speed-up", "peak pip.", "peak seq.");
    int failures = 0;
    QMap<int, qint64> tenThousandMs; // pipelined, by round trip
    for (int size : sizes) {
        for (int roundTripMs : {5, 30}) {
            DelayProxy proxy(dovecot.Port(), roundTripMs * 1000 / 2);
            if (!proxy.Listen())
                return 1;
            const std::optional<qint64> ownMs = noDelayMs(size);
            if (!ownMs)
                return 1;
            const std::optional<CheckResult> pipelined = Check(proxy.Port(), &proxy, BoxUser(size), false, size);
            std::optional<CheckResult> sequential;
            const bool skipSequential = !full && size * roundTripMs > 100000;
            if (!skipSequential)
                sequential = Check(proxy.Port(), &proxy, BoxUser(size), true, size);
            if (!pipelined || (!skipSequential && !sequential))
                ++failures;
            if (pipelined && size == 10000)
                tenThousandMs[roundTripMs] = pipelined->ms;
            const qint64 bound = *ownMs + 3 * roundTripMs;
            const QString ratio
                = pipelined ? QString::number(double(pipelined->ms) / bound, 'f', 2) : QStringLiteral("-");
            const QString speedUp = pipelined && sequential
                ? QStringLiteral("%1x").arg(double(sequential->ms) / std::max<qint64>(1, pipelined->ms), 0, 'f', 1)
                : QStringLiteral("-");
            const auto peak = [](const std::optional<CheckResult>& r) {
                return r ? QStringLiteral("%1 MB").arg(r->peakKb / 1024) : QStringLiteral("-");
            };
            std::printf("%-9d %-6s %-10s %-10s %-16s %-7s %-12s %-8s %-10s %-10s\n", size, qPrintable(Ms(roundTripMs)),
                        qPrintable(Figure(pipelined)), qPrintable(Ms(*ownMs)), qPrintable(Ms(bound)), qPrintable(ratio),
                        qPrintable(skipSequential ? QStringLiteral("skipped") : Figure(sequential)),
                        qPrintable(speedUp), qPrintable(peak(pipelined)), qPrintable(peak(sequential)));
            std::fflush(stdout);
        }
    }
    if (!full)
        std::printf(
            "The sequential check of 10000 messages at 30 ms (over five minutes) was skipped; --full runs it.\n");

    // Ten mailboxes, each checked on a connection of its own, one after
    // another, against 10,000 messages on one connection and ten set-ups.
    std::printf("\n%-6s %-16s %-16s %-14s %-18s %-7s\n", "RTT", "ten boxes of 1000", "one box of 10000", "one set-up",
                "10000 + 10 set-ups", "ratio");
    for (int roundTripMs : {5, 30}) {
        DelayProxy proxy(dovecot.Port(), roundTripMs * 1000 / 2);
        if (!proxy.Listen())
            return 1;
        const std::optional<CheckResult> setUp = Check(proxy.Port(), &proxy, kEmptyUser, false, 0);
        QElapsedTimer timer;
        timer.start();
        bool allChecked = setUp.has_value();
        for (int n = 1; n <= kTenBoxes && allChecked; ++n)
            allChecked = Check(proxy.Port(), &proxy, TenBoxUser(n), false, kTenBoxSize).has_value();
        const qint64 tenMs = timer.elapsed();
        if (!allChecked || !tenThousandMs.contains(roundTripMs)) {
            ++failures;
            std::printf("%-6s failed\n", qPrintable(Ms(roundTripMs)));
            continue;
        }
        const qint64 reference = tenThousandMs[roundTripMs] + kTenBoxes * setUp->ms;
        std::printf("%-6s %-16s %-16s %-14s %-18s %-7s\n", qPrintable(Ms(roundTripMs)), qPrintable(Ms(tenMs)),
                    qPrintable(Ms(tenThousandMs[roundTripMs])), qPrintable(Ms(setUp->ms)), qPrintable(Ms(reference)),
                    qPrintable(QString::number(double(tenMs) / reference, 'f', 2)));
        std::fflush(stdout);
    }
    if (imap)
        failures += RunImap(dovecot, sizes, noDelayMs);
    else
        std::printf("\nDovecot's IMAP (package dovecot-imapd) is not installed: no IMAP figures.\n");
    return failures;
}

} // namespace
} // namespace korvel::bench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::setenv("LC_ALL", "C", 1);
    korvel::test::TempFolder work; // KORVEL.LOG goes here
    if (!work.IsValid() || !QDir::setCurrent(work.Path())) {
        std::fprintf(stderr, "no working folder\n");
        return 1;
    }
    if (app.arguments().contains(QStringLiteral("--no-delay")))
        return korvel::bench::RunNoDelay();
    return korvel::bench::Run(app.arguments().contains(QStringLiteral("--full")),
                              app.arguments().contains(QStringLiteral("--imap")));
}
