// How long the finishing step takes on a large mailbox: 100,000 messages,
// 100,000 seen keys of which 10,000 have left the mailbox (so 10,000
// messages are new), a tenth of the keys stored in another letter case.

#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "pop3/MailCheckHost.h"

#include <benchmark/benchmark.h>

namespace {

using namespace korvel;

class SilentHost : public MailCheckHost {
public:
    void SendString(const QByteArray&) override {}
    void CloseSocket() override {}
    void StartTls() override {}
    void ShowStatus(const QString&) override {}
    void AbortCheck(const QString&) override {}
    void WriteLog(const QString&) override {}
    void DropCheckQuietly() override {}
    QDateTime Now() const override { return QDateTime(QDate(2024, 3, 9), QTime(9, 5, 7)); }
};

constexpr int kMessages = 100000;
constexpr int kGone = 10000;

MailStore LargeMailbox()
{
    MailStore store;
    for (int i = 0; i < kMessages; ++i) {
        TMailInfo message;
        message.MessageId = QStringLiteral("<%1.message@mail.example.org>").arg(i);
        message.From = QStringLiteral("Sender %1 <sender%1@example.org>").arg(i);
        message.Subject = QStringLiteral("Subject %1").arg(i);
        store.CheckMessages.append(message);
    }
    // Keys of the messages seen before: all but the newest kGone, plus kGone
    // messages that have left the mailbox.
    for (int i = 0; i < kMessages - kGone; ++i) {
        QString key = QStringLiteral("<%1.message@mail.example.org>").arg(i);
        store.SeenIds.append(i % 10 == 0 ? key.toUpper() : key);
    }
    for (int i = 0; i < kGone; ++i)
        store.SeenIds.append(QStringLiteral("<%1.gone@mail.example.org>").arg(i));
    return store;
}

void BM_FinishMailCheck(benchmark::State& state)
{
    SilentHost host;
    DeletionQueue deletes;
    const MailStore prepared = LargeMailbox();
    for (auto _ : state) {
        state.PauseTiming();
        MailStore store = prepared;
        store.CheckMessages.detach();
        store.SeenIds.detach();
        state.ResumeTiming();
        store.FinishMailCheck(host, QStringLiteral("mail.example.org"), kMessages, deletes);
        if (store.NewMessageCount != kGone)
            state.SkipWithError("wrong number of new messages");
        benchmark::DoNotOptimize(store.SeenIds.size());
    }
}
BENCHMARK(BM_FinishMailCheck)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
