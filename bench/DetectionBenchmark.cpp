// How long the detection work of the finishing step takes on a large
// mailbox: n messages, n seen keys of which a tenth have left the mailbox
// (so a tenth of the messages are new), a tenth of the keys stored in
// another letter case. Message-Ids look like the ones large providers
// send: "<CA1b2c3d4e.1234@mail.example.org>". Runs for 10,000 and 100,000.
//
// Only FinishMailCheck is timed: building the mailbox before it and freeing
// the store after it are not. Read the CPU column; build with the default
// build type (RelWithDebInfo) or Release.

#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "pop3/MailCheckHost.h"

#include <benchmark/benchmark.h>

#include <optional>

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

// A Message-Id as a large provider writes it; `kind` tells messages still in
// the mailbox from those that have left it.
QString TypicalMessageId(int i, QLatin1StringView kind)
{
    const quint32 scrambled = quint32(i) * 2654435761u; // spreads the letters over the ids
    return QStringLiteral("<CA%1.%2%3@mail.example.org>")
        .arg(scrambled, 8, 16, QLatin1Char('0'))
        .arg(kind)
        .arg(i);
}

MailStore LargeMailbox(int messages)
{
    const int gone = messages / 10;
    MailStore store;
    store.CheckMessages.reserve(messages);
    for (int i = 0; i < messages; ++i) {
        TMailInfo message;
        message.MessageId = TypicalMessageId(i, QLatin1StringView("m"));
        message.From = QStringLiteral("Sender %1 <sender%1@example.org>").arg(i);
        message.Subject = QStringLiteral("Subject %1").arg(i);
        store.CheckMessages.append(message);
    }
    // Keys of the messages seen before: all but the newest `gone`, plus
    // `gone` messages that have left the mailbox.
    store.SeenIds.reserve(messages);
    for (int i = 0; i < messages - gone; ++i) {
        const QString key = TypicalMessageId(i, QLatin1StringView("m"));
        store.SeenIds.append(i % 10 == 0 ? key.toUpper() : key);
    }
    for (int i = 0; i < gone; ++i)
        store.SeenIds.append(TypicalMessageId(i, QLatin1StringView("g")));
    return store;
}

void BM_FinishMailCheck(benchmark::State& state)
{
    const int messages = int(state.range(0));
    SilentHost host;
    DeletionQueue deletes;
    const MailStore prepared = LargeMailbox(messages);
    std::optional<MailStore> store;
    for (auto _ : state) {
        state.PauseTiming();
        store.reset(); // the previous round's store is freed untimed
        store.emplace(prepared);
        store->CheckMessages.detach();
        store->SeenIds.detach();
        state.ResumeTiming();
        store->FinishMailCheck(host, QStringLiteral("mail.example.org"), messages, deletes);
        if (store->NewMessageCount != messages / 10)
            state.SkipWithError("wrong number of new messages");
        benchmark::DoNotOptimize(store->SeenIds.size());
    }
}
BENCHMARK(BM_FinishMailCheck)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
