// What Korvel does on sleep, wake and the network's comings and goings,
// with a plain fake for the check cycle and the sleep lock.

#include "desktop/SessionFollower.h"

#include "tests/support/QStringPrinting.h"
#include "tests/support/WaitUntil.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::WaitUntil;

// Records every call, in order, into one list.
class FakeCycle final : public SessionHost, public SleepInhibitor {
public:
    // One list takes the calls of both interfaces, so a test can compare the order of lock calls
    // against check calls.
    QStringList calls;
    bool on = true;
    // Tests set this by hand. CheckNow leaves it alone, so a check recorded by the fake never
    // counts as one under way.
    bool inFlight = false;

    bool CheckingIsOn() const override { return on; }
    bool CheckInFlight() const override { return inFlight; }
    void CheckNow() override { calls << QStringLiteral("check"); }
    void CloseCheckForSleep() override
    {
        // Clearing the flag lets a test that goes on after the sleep see a cycle with nothing in
        // flight, as after a real close.
        inFlight = false;
        calls << QStringLiteral("close");
    }
    void ResumeTicks() override { calls << QStringLiteral("ticks"); }
    void SaveState() override { calls << QStringLiteral("save"); }
    void Take() override { calls << QStringLiteral("take"); }
    void Release() override { calls << QStringLiteral("release"); }
};

class SessionFollowerTest : public ::testing::Test {
protected:
    FakeCycle cycle;
    // One fake plays both roles. It must be declared before the follower, because members are
    // built in order and the follower is built from it.
    SessionFollower follower {cycle, cycle};
};

TEST_F(SessionFollowerTest, SleepClosesTheCheckAndSavesBeforeLettingGoAndWakeChecksAtOnce)
{
    // Switching checking on takes the lock while awake, which is the first entry in the list
    // expected below.
    follower.CheckingSwitched(true);
    cycle.inFlight = true;
    follower.PrepareForSleep(true);
    // The release comes last: once the lock is gone the system may sleep, so the close and the
    // save must be done by then.
    EXPECT_EQ(cycle.calls, (QStringList {"take", "close", "save", "release"}));
    EXPECT_TRUE(follower.Sleeping());

    // Nothing on the bus says anything about the network: it is taken as there.
    cycle.calls.clear();
    follower.PrepareForSleep(false);
    // The lock is taken again first, so that the next sleep is held up as well. Ticks resume
    // before the check.
    EXPECT_EQ(cycle.calls, (QStringList {"take", "ticks", "check"}));

    // The same news again changes nothing.
    cycle.calls.clear();
    follower.PrepareForSleep(false);
    EXPECT_EQ(cycle.calls, QStringList {});
}

TEST_F(SessionFollowerTest, WithCheckingOffSleepOnlySavesAndWakeDoesNothing)
{
    // With checking off no lock is ever taken, yet the save and the release still happen. The wake
    // and the network's return add nothing to the list.
    cycle.on = false;
    follower.PrepareForSleep(true);
    follower.PrepareForSleep(false);
    follower.NetworkState(SessionFollower::kNetworkDisconnected);
    follower.NetworkState(SessionFollower::kNetworkConnectedGlobal);
    EXPECT_EQ(cycle.calls, (QStringList {"save", "release"}));
}

TEST_F(SessionFollowerTest, OnlyAsleepAndDisconnectedHoldTheTicks)
{
    EXPECT_FALSE(follower.NetworkMissing()) << "nothing known: as without NetworkManager";
    // Just 10 and 20 count as missing. 0 and a number no state has, such as 4711, count as a
    // network that is there.
    const struct {
        unsigned state;
        bool missing;
    } cases[] = {
        {0, false},  {10, true},  {20, true},  {30, false},   {40, false},
        {50, false}, {60, false}, {70, false}, {4711, false},
    };
    for (const auto& c : cases) {
        follower.NetworkState(c.state);
        EXPECT_EQ(follower.NetworkMissing(), c.missing) << "state " << c.state;
    }
    // The network is reported down first, so that forgetting the state has something to undo.
    follower.NetworkState(SessionFollower::kNetworkDisconnected);
    follower.NetworkStateUnknown();
    EXPECT_FALSE(follower.NetworkMissing()) << "NetworkManager gone: as without it";
}

TEST_F(SessionFollowerTest, TheNetworkComingBackChecksAtOnceOnlyWhenItIsReallyUp)
{
    // There is no earlier down state to come back from, so even a connected reading asks for no
    // check.
    follower.NetworkState(SessionFollower::kNetworkConnectedGlobal);
    EXPECT_EQ(cycle.calls, QStringList {}) << "the first reading is no change";

    // Each row starts from disconnected. In the last row 60 already brings the network back, so 70
    // is a step between two connected states and asks for nothing.
    const struct {
        QList<unsigned> states;
        QStringList calls;
    } cases[] = {
        {{20, 40, 50}, {}}, // connecting, local only: not yet
        {{20, 40, 60}, {"check"}}, // site
        {{10, 70}, {"check"}}, // global, after the network slept
        {{20, 60, 70}, {"check"}}, // site, then global: one check, not two
    };
    for (const auto& c : cases) {
        follower.NetworkState(SessionFollower::kNetworkDisconnected);
        cycle.calls.clear();
        // An elapsed time exactly at the limit keeps the spacing rule out of this test: the check
        // comes at once or not at all.
        follower.SetElapsedSource([] { return SessionFollower::kMinMsBetweenSessionChecks; });
        for (unsigned state : c.states)
            follower.NetworkState(state);
        EXPECT_EQ(cycle.calls, c.calls) << c.states.size() << " states, last " << c.states.last();
    }
}

TEST_F(SessionFollowerTest, NoCheckWhileOneIsUnderWayOrTheSystemSleeps)
{
    follower.CheckingSwitched(true);
    follower.NetworkState(SessionFollower::kNetworkDisconnected);
    // The flag alone holds back the check when the network returns on the next line; the system is
    // still awake.
    cycle.inFlight = true;
    follower.NetworkState(SessionFollower::kNetworkConnectedGlobal);

    // Going to sleep clears the in-flight flag, so the second return of the network is held back
    // by the sleep alone.
    follower.PrepareForSleep(true);
    follower.NetworkState(SessionFollower::kNetworkAsleep);
    follower.NetworkState(SessionFollower::kNetworkConnectedGlobal);
    EXPECT_EQ(cycle.calls, (QStringList {"take", "close", "save", "release"}));

    // Woken with the network down: the check waits for the network.
    follower.NetworkState(SessionFollower::kNetworkAsleep);
    cycle.calls.clear();
    follower.PrepareForSleep(false);
    EXPECT_EQ(cycle.calls, (QStringList {"take", "ticks"}));
    // This change from asleep to connected comes after the wake, so the check that the wake left
    // out runs now.
    follower.NetworkState(SessionFollower::kNetworkConnectedSite);
    EXPECT_EQ(cycle.calls, (QStringList {"take", "ticks", "check"}));
}

TEST_F(SessionFollowerTest, ChecksTheSessionAsksForComeNoCloserThanTheLimit)
{
    // The source captures this variable by reference, so the test moves the clock by assigning to
    // it instead of waiting.
    qint64 since = SessionFollower::kMinMsBetweenSessionChecks;
    follower.SetElapsedSource([&since] { return since; });
    follower.NetworkState(SessionFollower::kNetworkDisconnected);

    follower.NetworkState(SessionFollower::kNetworkConnectedGlobal);
    EXPECT_EQ(cycle.calls, (QStringList {"check"})) << "at the limit: at once";

    // One millisecond short: the check comes when the time is up, once for
    // any number of changes meanwhile.
    since = SessionFollower::kMinMsBetweenSessionChecks - 1;
    // Three rounds of down and up ask for three checks. They share one waiting check, so the list
    // grows from one entry to two, not to four.
    for (int flap = 0; flap < 3; ++flap) {
        follower.NetworkState(SessionFollower::kNetworkDisconnected);
        follower.NetworkState(SessionFollower::kNetworkConnectedGlobal);
    }
    EXPECT_EQ(cycle.calls, (QStringList {"check"}));
    EXPECT_TRUE(follower.CheckWaiting());
    EXPECT_TRUE(WaitUntil([this] { return cycle.calls.size() == 2; }));
    // The extra 50 ms give a surplus second check time to show up before the list is compared.
    test::ProcessEventsFor(50);
    EXPECT_EQ(cycle.calls, (QStringList {"check", "check"}));

    // Stopping checking drops a check that waits.
    follower.NetworkState(SessionFollower::kNetworkDisconnected);
    // The elapsed time is still one millisecond short, so this check waits too and there is
    // something to drop.
    follower.NetworkState(SessionFollower::kNetworkConnectedGlobal);
    EXPECT_TRUE(follower.CheckWaiting());
    follower.CheckingSwitched(false);
    EXPECT_FALSE(follower.CheckWaiting());
}

} // namespace
} // namespace korvel
