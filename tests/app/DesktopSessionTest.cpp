// Korvel through sleep, wake and a lost network, end to end:
// python-dbusmock's logind and NetworkManager on a private bus that stands
// for the system bus, the real watcher on it, and a real Dovecot on
// 127.0.0.1:110. Runs in a private network namespace of its own.

#include "CheckCycleFixture.h"
#include "app/DesktopSession.h"
#include "mail/SeenIdsFile.h"

#include "tests/dialup/MockNetworkManager.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvel::test {
namespace {

// The initializer runs before main, so the private bus is registered in time for GoogleTest to set
// it up ahead of the first test. GoogleTest owns the object from then on and deletes it itself;
// the pointer is kept just so that the call has somewhere to stand.
const auto* const kBusEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateSystemBus);

const QString kWaiting = QStringLiteral("Waiting for a network connection");
// NetworkManager's own numbers for its global state, handed to the mock exactly as they travel on
// the bus.
constexpr unsigned kDisconnected = 20;
constexpr unsigned kConnectedGlobal = 70;

// Joins the base fixture's cycle and scheduler to a DesktopSession that listens to two mock
// services. The tests emit signals on the mocks and fire timer ticks by hand, then poll with
// WaitUntil, because a signal takes effect only after it has crossed the bus and the event loop
// has run.
class DesktopSessionTest : public CheckCycleFixture {
protected:
    void SetUp() override
    {
        CheckCycleFixture::SetUp();
        ASSERT_TRUE(server.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        for (int n = 1; n <= 2; ++n)
            ASSERT_NO_FATAL_FAILURE(AddMessage(n));
        // The mailbox is filled before the server starts, and both mocks are started before the
        // session is made, so the session finds them on the bus from its first moment.
        ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();
        ASSERT_NO_FATAL_FAILURE(networkManager.Start());
        ASSERT_NO_FATAL_FAILURE(logind.Start());
        // The callback counts its calls as well as saving, so a test can tell one save from two.
        // It reads the cycle's seen ids at the moment of the call.
        session = std::make_unique<DesktopSession>(*scheduler_, [this] {
            ++saves;
            EXPECT_TRUE(SaveSeenIds(folder_.Path(), cycle_->Mail().SeenIds).Succeeded());
        });
    }

    void TearDown() override
    {
        // The session was given the scheduler, and its callback reads cycle_ and folder_, so it
        // has to go before the base fixture takes its own parts down.
        session.reset();
        CheckCycleFixture::TearDown();
    }

    void AddMessage(int n)
    {
        // The number goes into the Message-ID as well as the subject and body, so each call needs
        // a new one for a distinct message. A failed ASSERT leaves just this helper, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(
            server
                .AddMessage(QStringLiteral("alice"),
                            MakeRawMessage(QStringLiteral("Ann <ann@korvel.test>"), QStringLiteral("alice@korvel.test"),
                                           QStringLiteral("Subject %1").arg(n),
                                           QStringLiteral("<%1@korvel.test>").arg(n), QStringLiteral("Body %1").arg(n)))
                .isEmpty());
    }

    // Checking switched on and its first check done, with the mailbox's messages.
    void FirstCheck()
    {
        scheduler_->StartCheckingButtonClick();
        // Checking() is also false before a check has begun, so the message count is needed to
        // show that one has run to its end.
        ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking() && cycle_->Mail().AllMessages.size() == 2; }));
        ASSERT_TRUE(WaitUntil([this] {
            return logind.Inhibitors(QStringLiteral("Korvel"), QStringLiteral("delay")) == 1;
        })) << "checking holds the sleep delay lock";
    }

    bool CheckDoneWith(qsizetype messages) const
    {
        return !cycle_->Checking() && cycle_->Mail().AllMessages.size() == messages;
    }

    DovecotServer server;
    MockNetworkManager networkManager;
    MockLogind logind;
    std::unique_ptr<DesktopSession> session;
    int saves = 0;
};

TEST_F(DesktopSessionTest, SleepClosesTheCheckInFlightQuietlyAndWakeFindsTheNewMail)
{
    ASSERT_NO_FATAL_FAILURE(FirstCheck());
    const QStringList seenBefore = cycle_->Mail().SeenIds;
    // Added before the freeze, so the interrupted check leaves it unfetched and the check after
    // waking has exactly one message to find.
    ASSERT_NO_FATAL_FAILURE(AddMessage(3));

    // A server that hangs keeps the next check in flight.
    ASSERT_TRUE(server.Freeze());
    scheduler_->MailCheckTimerTimer();
    // Sleep must arrive while a connection exists; leaving the Reset state is the sign of that.
    // Sent earlier, the signal could meet a check with nothing to close.
    ASSERT_TRUE(WaitUntil([this] { return cycle_->Session().SessionState() != Pop3Session::Reset; })) << "connected";

    // In logind's signal true means the system is about to sleep and false that it has woken.
    logind.EmitPrepareForSleep(true);
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    EXPECT_EQ(view_.errorTexts, QStringList {}) << "no dialog";
    EXPECT_EQ(cycle_->PopSocket().SocketHandle(), -1) << "the connection is closed";
    EXPECT_TRUE(cycle_->Mail().CheckMessages.empty()) << "no partial list is kept";
    EXPECT_FALSE(scheduler_->MailCheckTimer().isActive()) << "no tick while the system sleeps";
    EXPECT_EQ(saves, 1);
    QStringList saved;
    EXPECT_TRUE(LoadSeenIds(folder_.Path(), saved).Succeeded());
    EXPECT_EQ(saved, seenBefore) << "the seen keys are written whole";
    EXPECT_TRUE(WaitUntil([this] { return logind.Inhibitors(QStringLiteral("Korvel"), QStringLiteral("delay")) == 0; }))
        << "the lock is let go once the files are written";

    server.Thaw();
    logind.EmitPrepareForSleep(false);
    // A check comes at once; the wait is generous only for a slow machine.
    ASSERT_TRUE(WaitUntil([this] { return CheckDoneWith(3); }));
    // Two of the three messages were already seen in the first check: 3 - 2 = 1 new. Had the
    // interrupted check lost the seen ids, this would be 3.
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 1);
    EXPECT_EQ(view_.errorTexts, QStringList {});
    EXPECT_TRUE(scheduler_->MailCheckTimer().isActive()) << "the interval goes on";
    EXPECT_TRUE(
        WaitUntil([this] { return logind.Inhibitors(QStringLiteral("Korvel"), QStringLiteral("delay")) == 1; }));
}

TEST_F(DesktopSessionTest, SleepAndWakeWhileTheErrorDialogWaitsLeaveTheNextCheckToTheAnswer)
{
    server.Stop(); // the connection is refused: the error dialog asks
    view_.whileAsking = [this] {
        view_.whileAsking = nullptr;
        logind.EmitPrepareForSleep(true);
        // Each signal is waited for before the next is sent, so the follower really passes through
        // sleep and back while the dialog is open.
        ASSERT_TRUE(WaitUntil([this] { return session->Follower().Sleeping(); }));
        logind.EmitPrepareForSleep(false);
        ASSERT_TRUE(WaitUntil([this] { return !session->Follower().Sleeping(); }));
        // Something that must not happen cannot be waited for, so the loop runs for 200 ms to give
        // an unwanted check the chance to start.
        ProcessEventsFor(200);
        EXPECT_FALSE(cycle_->Checking()) << "no check while the dialog waits";
        EXPECT_FALSE(scheduler_->MailCheckTimer().isActive()) << "no tick while the dialog waits";
    };
    scheduler_->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([this] { return !view_.errorTexts.isEmpty() && !cycle_->Asking(); }));
    EXPECT_EQ(view_.errorTexts.size(), 1);
    EXPECT_TRUE(WaitUntil([this] { return scheduler_->MailCheckTimer().isActive(); })) << "\"Continue Checking\" goes on";
}

TEST_F(DesktopSessionTest, WithoutANetworkTicksWaitWithOneLineAndItsReturnChecksAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(FirstCheck());
    networkManager.SetGlobalState(kDisconnected);
    // A tick fired before the follower knows of the loss would simply connect, so the test waits
    // for it to notice.
    ASSERT_TRUE(WaitUntil([this] { return session->Follower().NetworkMissing(); }));

    view_.statusLines.clear();
    for (int tick = 0; tick < 3; ++tick)
        scheduler_->MailCheckTimerTimer();
    EXPECT_EQ(view_.statusLines, QStringList {kWaiting}) << "no connection, one line";
    EXPECT_FALSE(cycle_->Checking());
    EXPECT_TRUE(WaitUntil([this] { return scheduler_->MailCheckTimer().isActive(); }));
    EXPECT_EQ(view_.errorTexts, QStringList {});

    ASSERT_NO_FATAL_FAILURE(AddMessage(3));
    networkManager.SetGlobalState(kConnectedGlobal);
    ASSERT_TRUE(WaitUntil([this] { return CheckDoneWith(3); }));
    EXPECT_TRUE(view_.statusLines.contains(QStringLiteral("Connecting to 127.0.0.1")));
    EXPECT_EQ(view_.errorTexts, QStringList {});
}

TEST_F(DesktopSessionTest, WithNetworkManagerGoneTicksConnectAsWithoutIt)
{
    ASSERT_NO_FATAL_FAILURE(FirstCheck());
    networkManager.SetGlobalState(kDisconnected);
    ASSERT_TRUE(WaitUntil([this] { return session->Follower().NetworkMissing(); }));
    networkManager.Stop();
    // Once the service has left the bus its last report no longer counts: the network was missing
    // a moment ago and now is not, though no connected state was ever sent.
    ASSERT_TRUE(WaitUntil([this] { return !session->Follower().NetworkMissing(); }));

    ASSERT_NO_FATAL_FAILURE(AddMessage(3));
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([this] { return CheckDoneWith(3); }));
    EXPECT_FALSE(view_.statusLines.contains(kWaiting));
}

} // namespace
} // namespace korvel::test
