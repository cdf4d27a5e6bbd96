// How soon Korvel tells of mail that arrives while its IMAP account idles:
// a real Dovecot behind a relay with a 5 ms round trip (2.5 ms each way),
// the round's interval set to an hour, and 20 messages delivered one after
// another with doveadm save. Each is timed from the start of its delivery
// (doveadm's own time included) until the round tells one new message;
// the table gives the median and the worst, and beside them when doveadm
// ended and when the watcher heard EXISTS (measured here: Dovecot tells of
// a change about half a second after it). Needs root, in a network
// namespace of its own, where Dovecot listens on 127.0.0.1:143:
//
//     tests/support/in-netns.sh build/bin/bench_idle_latency [--delay-us N] [--deliveries N]

#include "app/AccountRound.h"
#include "app/CheckScheduler.h"
#include "bench/DelayProxy.h"
#include "bench/RunUntil.h"
#include "dialup/DialUp.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsOptions.h"
#include "tests/app/RecordingCheckCycleView.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/RawMessage.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace korvel::bench {
namespace {

using test::DovecotServer;

// No delivery should take near this; past it the run gives up.
constexpr qint64 kWaitLimitMs = 60 * 1000;
// The event loop wakes this often while waiting: a delivery is timed to a few milliseconds.
constexpr int kPollMs = 5;
constexpr int kAnHour = 60 * 60 * 1000;

bool idling = false;
// The running delivery's clock, and when the watcher heard of it (-1: not yet).
QElapsedTimer* deliveryClock = nullptr;
qint64 heardMs = -1;

void WatchTrace(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (QByteArray(context.category) != "korvel.imap" || !text.startsWith(QStringLiteral("[idle")))
        return;
    if (text.endsWith(QStringLiteral("] idling")))
        idling = true;
    else if (text.contains(QStringLiteral(" EXISTS")) && deliveryClock && heardMs < 0)
        heardMs = deliveryClock->elapsed();
}

// Delivers through Dovecot's own storage, as a local delivery agent does.
bool DoveadmSave(const DovecotServer& dovecot, const QByteArray& message)
{
    QProcess save;
    save.start(QStringLiteral("doveadm"), {QStringLiteral("-c"), dovecot.Folder() + QStringLiteral("/dovecot.conf"),
                                           QStringLiteral("save"), QStringLiteral("-u"), QStringLiteral("alice"),
                                           QStringLiteral("-m"), QStringLiteral("INBOX")});
    if (!save.waitForStarted())
        return false;
    save.write(message);
    save.closeWriteChannel();
    // The event loop turns meanwhile: the watcher may hear of the message
    // before doveadm has ended.
    return RunUntil([&] { return save.state() == QProcess::NotRunning; }, kWaitLimitMs, kPollMs)
        && save.exitStatus() == QProcess::NormalExit && save.exitCode() == 0;
}

int Run(qint64 delayEachWayUs, int deliveries)
{
    test::TempFolder folder;
    if (!folder.IsValid() || !QDir::setCurrent(folder.Path()))
        return 1;
    DovecotServer dovecot;
    dovecot.AddUser(QStringLiteral("alice"), QStringLiteral("secret"));
    if (!DovecotServer::HasImap() || !dovecot.Start()) {
        std::fprintf(stderr, "Dovecot's IMAP did not start: %s\n", qPrintable(dovecot.ErrorText()));
        return 1;
    }
    DelayProxy proxy(dovecot.ImapPort(), delayEachWayUs);
    if (!proxy.Listen())
        return 1;

    TAccount account {QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret")};
    account.Protocol = TMailProtocol::Imap;
    account.MailSecurity = TPopSecurity::None;
    account.MailPort = proxy.Port();
    const QString ini = folder.FilePath(QStringLiteral("KORVEL.INI"));
    IniFile file(ini);
    if (!WriteAccountSettings(file, account).Succeeded())
        return 1;
    test::RecordingCheckCycleView view;
    PlainSettingsOptions options;
    options.connectUsingLAN = true;
    NoDialUp dialUp;
    test::FakeSecretStore secrets;
    QLoggingCategory::setFilterRules(QStringLiteral("korvel.imap.debug=true"));
    qInstallMessageHandler(WatchTrace);
    AccountRound round(view, view, options, dialUp, secrets, ini, folder.Path());
    round.Scheduler().StartCheckingButtonClick();
    round.Scheduler().SetTimerInterval(kAnHour);
    if (!RunUntil([&] { return idling && !round.Scheduler().Checking(); }, kWaitLimitMs, kPollMs)) {
        std::fprintf(stderr, "the account never idled: %s\n", qPrintable(view.errorTexts.join(QLatin1Char('|'))));
        return 1;
    }

    QList<qint64> times;
    QList<qint64> saveTimes;
    QList<qint64> heardTimes;
    for (int n = 1; n <= deliveries; ++n) {
        const qsizetype told = view.toldCounts.size();
        QElapsedTimer timer;
        timer.start();
        deliveryClock = &timer;
        heardMs = -1;
        const QByteArray message = test::MakeRawMessage(
            QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
            QStringLiteral("Delivery %1").arg(n), QStringLiteral("<%1.idle@example.org>").arg(n), QStringLiteral("Hi"));
        if (!DoveadmSave(dovecot, message)) {
            std::fprintf(stderr, "doveadm save failed\n");
            return 1;
        }
        saveTimes.append(timer.elapsed());
        if (!RunUntil([&] { return view.toldCounts.size() > told && view.toldCounts.last() == 1; }, kWaitLimitMs, kPollMs)) {
            std::fprintf(stderr, "delivery %d was not told\n", n);
            return 1;
        }
        times.append(timer.elapsed());
        heardTimes.append(heardMs);
        deliveryClock = nullptr;
        // The round's check ends before the next delivery.
        RunUntil([&] { return !round.Scheduler().Checking(); }, kWaitLimitMs, kPollMs);
    }
    round.Scheduler().StopCheckingButtonClick();
    qInstallMessageHandler(nullptr);

    const auto median = [](QList<qint64> values) {
        std::sort(values.begin(), values.end());
        const qsizetype n = values.size();
        return n % 2 ? double(values.at(n / 2)) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
    };
    std::printf("| round trip | deliveries | median | worst | best | median: doveadm save ends | median: EXISTS heard |\n"
                "|---|---|---|---|---|---|---|\n");
    std::printf("| %.1f ms | %lld | %.0f ms | %lld ms | %lld ms | %.0f ms | %.0f ms |\n", 2 * delayEachWayUs / 1000.0,
                static_cast<long long>(times.size()), median(times),
                static_cast<long long>(*std::max_element(times.begin(), times.end())),
                static_cast<long long>(*std::min_element(times.begin(), times.end())), median(saveTimes),
                median(heardTimes));
    std::printf("each, delivery to told (ms):");
    for (qint64 ms : times)
        std::printf(" %lld", static_cast<long long>(ms));
    std::printf("\n");
    return 0;
}

} // namespace
} // namespace korvel::bench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::setenv("LC_ALL", "C", 1);
    qint64 delayUs = 2500;
    int deliveries = 20;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--delay-us"))
            delayUs = args.at(i + 1).toLongLong();
        else if (args.at(i) == QStringLiteral("--deliveries"))
            deliveries = std::max(1, args.at(i + 1).toInt());
    }
    return korvel::bench::Run(delayUs, deliveries);
}
