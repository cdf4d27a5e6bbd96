// The dial-up routines against python-dbusmock's NetworkManager on a
// private bus: listing, connection state, hang-up, the dial window, and a
// machine where NetworkManager is not running.

#include "dialup/DialWindow.h"
#include "dialup/NetworkManagerDialUp.h"

#include "tests/dialup/DialWindowFace.h"
#include "tests/dialup/MockNetworkManager.h"
#include "tests/support/QStringPrinting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvel {
namespace {

using namespace std::chrono_literals;
using test::kActivated;
using test::kActivating;
using test::kDeactivated;

// This runs while the program's globals are set up, so the private bus exists before the first
// test starts. GoogleTest takes ownership of the object and deletes it.
const auto* const kBusEnvironment = ::testing::AddGlobalTestEnvironment(new test::PrivateSystemBus);

// Compared by text and caption together, so a test can check a whole list of boxes in one step.
struct Box {
    QString text, caption;
    bool operator==(const Box&) const = default;
};

// Leaves an activated profile in the activating state, as a modem that is
// still dialling would.
const QString kActivateAndStayActivating = QStringLiteral(
    "ret = self.activate_connection(self, args[0], args[1], args[2])\n"
    "objects[ret].Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(1))");

// Gives each test a fresh mock and a dial-up object built on top of it. Tests change the mock
// through nm, call dialUp, and then look at boxes, the mock's recorded calls or the last window
// seen.
class NetworkManagerDialUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!startWithoutNetworkManager_) {
            // Start reports trouble through an assertion that leaves only Start itself. The
            // wrapper ends SetUp as well, so no test runs without its mock.
            ASSERT_NO_FATAL_FAILURE(nm.Start());
        }
        // The object is built only after the mock is up, because it keeps the answer of
        // DialUpAvailable from its start. Built earlier, it would go on saying that there is none.
        dialUp.emplace();
    }

    // Runs DialConnection(entry); act is called with the open dial window on
    // every tick until it returns true. A window still open after a generous
    // time is closed and counted as a failure, so a fault cannot hang the run.
    int DialDriving(const QString& entry, const std::function<bool(DialWindow&)>& act)
    {
        // DialConnection does not return while the window is open, so the test acts from a timer
        // that fires in the window's event loop.
        QTimer driver;
        driver.setInterval(20);
        QElapsedTimer running;
        running.start();
        bool done = false;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            // The window is created inside DialConnection and never handed out, so it is looked up
            // among the visible top-level widgets.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<DialWindow*>(widget);
                if (!window || !window->isVisible())
                    continue;
                // Title and status are copied on each tick, before act can close the window, so a
                // test can still compare them after the dial has returned.
                windowTitle = window->windowTitle();
                lastStatus = test::DialStatusText(*window);
                // The limit is two minutes. It is tested before act, so a callback that never
                // returns true cannot keep the window open.
                if (running.hasExpired(120000)) {
                    ADD_FAILURE() << "the dial window stayed open: " << qPrintable(lastStatus);
                    window->done(QDialog::Rejected);
                } else if (!done) {
                    // Once act has returned true it is not called again, so a callback that clicks
                    // a button does so once, even if the window stays visible for some ticks.
                    done = act(*window);
                }
            }
        });
        // The timer must run before the dial begins, since the next call blocks until the window
        // has gone.
        driver.start();
        return dialUp->DialConnection(entry);
    }

    // Closes the window once the attempt has failed and offers Close.
    static bool CloseAfterFailure(DialWindow& window)
    {
        // The button says Close only after the attempt has ended. Clicking it earlier would cancel
        // the dial and hide the failure that the test waits for.
        if (test::DialButton(window)->text() != QStringLiteral("Close"))
            return false;
        test::DialButton(window)->click();
        return true;
    }

    // Must be set in a constructor: SetUp reads it, and by the time a test body runs the mock has
    // been started or left out.
    bool startWithoutNetworkManager_ = false;
    test::MockNetworkManager nm;
    // Optional, because it cannot be built with the fixture; it has to wait until SetUp has
    // brought up the mock.
    std::optional<NetworkManagerDialUp> dialUp;
    // What a hang-up tells the user, in order.
    QList<Box> boxes;
    const TellUser tell = [this](const QString& text, const QString& caption) { boxes.append({text, caption}); };
    QString windowTitle;
    QString lastStatus;
};

TEST_F(NetworkManagerDialUpTest, ListsEveryProfileInNetworkManagersOrder)
{
    EXPECT_TRUE(dialUp->IsDialUpInstalled());
    EXPECT_TRUE(dialUp->DialUpAvailable());

    // The old name shows that a successful listing empties the list first, even when there is
    // nothing to put into it.
    QStringList names{QStringLiteral("left over")};
    ASSERT_TRUE(dialUp->ListEntries(names));
    EXPECT_TRUE(names.isEmpty());

    // Twelve entries, not sorted: the list is not of a fixed length.
    QStringList expected;
    // The names run from 12 down to 1, so a list that came back sorted would not match.
    for (int i = 12; i >= 1; --i)
        expected.append(QStringLiteral("Provider %1").arg(i));
    // The entry lands between "Provider 10" and "Provider 9". Its accented letter shows that names
    // outside ASCII survive the way over the bus.
    expected.insert(3, QStringLiteral("élan Dial-Up"));
    for (const QString& id : expected)
        nm.AddConnection(id);
    ASSERT_TRUE(dialUp->ListEntries(names));
    EXPECT_EQ(names, expected);
}

TEST_F(NetworkManagerDialUpTest, AnyActiveConnectionInTheConnectedStateCounts)
{
    EXPECT_FALSE(dialUp->IsInternetConnected());

    // Six active connections (the list is not of a fixed length); only the last one ends up connected.
    QStringList active;
    for (int i = 0; i < 6; ++i)
        active.append(nm.Activate(nm.AddConnection(QStringLiteral("Line %1").arg(i))));
    // The mock brings a connection up as soon as it is activated, so each one is set back to
    // activating before the first check.
    for (const QString& path : active)
        nm.SetState(path, kActivating);
    EXPECT_FALSE(dialUp->IsInternetConnected());

    // Only the last of six is up, so a search that looked at just the first few would fail here.
    nm.SetState(active.last(), kActivated);
    EXPECT_TRUE(dialUp->IsInternetConnected());

    nm.SetState(active.last(), kDeactivated);
    EXPECT_FALSE(dialUp->IsInternetConnected());
}

TEST_F(NetworkManagerDialUpTest, TheMachinesOwnNetworkIsNeitherAnEntryNorADialledLine)
{
    // A desk machine: wired and loopback up, a Wi-Fi profile, and three
    // dial-up profiles among them.
    const QString wired = nm.Activate(nm.AddConnection(QStringLiteral("Wired connection 1"),
                                                       QStringLiteral("802-3-ethernet")));
    const QString loopback = nm.Activate(nm.AddConnection(QStringLiteral("lo"), QStringLiteral("loopback")));
    // This profile is never activated. It is there to show that Wi-Fi is left out of the list of
    // entries.
    nm.AddConnection(QStringLiteral("Cafe"), QStringLiteral("802-11-wireless"));
    const QString mobile = nm.AddConnection(QStringLiteral("Mobile"), QStringLiteral("gsm"));
    nm.AddConnection(QStringLiteral("DSL"), QStringLiteral("pppoe"));
    nm.AddConnection(QStringLiteral("Office VPN"), QStringLiteral("wireguard"));

    QStringList names;
    ASSERT_TRUE(dialUp->ListEntries(names));
    // Six profiles were added. Wired, loopback and Wi-Fi drop out, and the other three keep the
    // order in which they were added.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Mobile"), QStringLiteral("DSL"), QStringLiteral("Office VPN")}));
    // The wired and the loopback connection are both active at this point, yet neither counts,
    // since only dial-up types do.
    EXPECT_FALSE(dialUp->IsInternetConnected());

    // Hang-up leaves the machine's own connections alone, even by their
    // exact name, and a wired line that went down is no dropped dial-up.
    nm.SetState(wired, kDeactivated);
    // The wired line is down now. A dial-up line in that state would bring up a "Disconnected"
    // box, so the empty list of boxes shows that the type is looked at first.
    EXPECT_EQ(dialUp->HangUpConnection(QStringLiteral("lo"), tell), 0);
    EXPECT_TRUE(nm.ManagerCalls(QStringLiteral("DeactivateConnection")).isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    const QString dialled = nm.Activate(mobile);
    EXPECT_TRUE(dialUp->IsInternetConnected());
    EXPECT_EQ(dialUp->HangUpConnection(QStringLiteral("Mobile"), tell), 0);
    // The call carries the path of the active connection that Activate returned, not the path of
    // the profile.
    EXPECT_EQ(nm.ManagerCalls(QStringLiteral("DeactivateConnection")), QStringList{dialled});
    EXPECT_TRUE(nm.ActiveConnectionPaths().contains(loopback));
}

TEST_F(NetworkManagerDialUpTest, HangUpDeactivatesOnlyTheConnectedEntryOfThatExactName)
{
    // The mock keeps connections up when deactivated without a device, so
    // every row sees the same three connections.
    QStringList active;
    // The order fixes the indexes used below: 0 is Home, 1 is Spare and 2 is Office.
    for (const QString& id : {QStringLiteral("Home"), QStringLiteral("Spare"), QStringLiteral("Office")})
        active.append(nm.Activate(nm.AddConnection(id)));
    nm.SetState(active[1], kActivating);

    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("Office"), {active[2]}},
        {QStringLiteral("Home"), {active[0]}},
        {QStringLiteral("office"), {}},
        {QStringLiteral("Spare"), {}}, // not connected yet
        {QStringLiteral("Elsewhere"), {}},
    };
    for (const auto& [entry, expected] : cases) {
        // The mock collects calls until they are cleared, so without this a row would also see the
        // calls of the rows before it.
        nm.ClearManagerCalls();
        EXPECT_EQ(dialUp->HangUpConnection(entry, tell), 0) << qPrintable(entry);
        EXPECT_EQ(nm.ManagerCalls(QStringLiteral("DeactivateConnection")), expected) << qPrintable(entry);
    }
    EXPECT_TRUE(dialUp->IsInternetConnected()); // the other entries stay up
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(NetworkManagerDialUpTest, HangUpShowsDisconnectedForAConnectionInTheDeactivatedState)
{
    const QString office = nm.Activate(nm.AddConnection(QStringLiteral("Office")));
    nm.SetState(office, kDeactivated);

    // The entry asked for is Home, but the box is about Office: a dropped dial-up line is told
    // whatever name is being hung up.
    EXPECT_EQ(dialUp->HangUpConnection(QStringLiteral("Home"), tell), 0);
    EXPECT_EQ(boxes, (QList<Box>{{QStringLiteral("Disconnected"), QString()}}));
    EXPECT_TRUE(nm.ManagerCalls(QStringLiteral("DeactivateConnection")).isEmpty());
}

TEST_F(NetworkManagerDialUpTest, FailedDeactivationShowsTheServicesTextAsConnectionError)
{
    nm.Activate(nm.AddConnection(QStringLiteral("Office")));
    // The replacement takes one object path and returns nothing, like the real method, but answers
    // with a D-Bus error.
    nm.OverrideManagerMethod(
        QStringLiteral("DeactivateConnection"), QStringLiteral("o"), QString(),
        QStringLiteral("raise dbus.exceptions.DBusException('Not authorized to control networking.', "
                       "name='org.freedesktop.NetworkManager.PermissionDenied')"));

    EXPECT_NE(dialUp->HangUpConnection(QStringLiteral("Office"), tell), 0);
    // The user sees the message of the error and not its D-Bus name, which is used only when there
    // is no message.
    EXPECT_EQ(boxes, (QList<Box>{{QStringLiteral("Not authorized to control networking."),
                                  QStringLiteral("Connection Error")}}));
    // The refused call changed nothing, so the line still counts as connected.
    EXPECT_TRUE(dialUp->IsInternetConnected());
}

TEST_F(NetworkManagerDialUpTest, DialReturnsZeroOnceTheWindowSawTheConnectionComeUp)
{
    const QString profile = nm.AddConnection(QStringLiteral("Office"));
    nm.AddConnection(QStringLiteral("Home"));
    nm.OverrideManagerMethod(QStringLiteral("ActivateConnection"), QStringLiteral("ooo"),
                             QStringLiteral("o"), kActivateAndStayActivating);

    bool sawConnecting = false;
    // Returning false asks to be called again on the next tick. The callback does so until the
    // window says that it is connecting and the mock lists the new connection.
    const int result = DialDriving(QStringLiteral("Office"), [&](DialWindow& window) {
        if (test::DialStatusText(window) != QStringLiteral("Connecting..."))
            return false;
        sawConnecting = true;
        const QStringList active = nm.ActiveConnectionPaths();
        if (active.size() != 1)
            return false;
        // The window has to notice this change by itself; the test does not touch it again, and
        // the dial returns 0.
        nm.SetState(active.first(), kActivated);
        return true;
    });

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(sawConnecting);
    EXPECT_EQ(windowTitle, QStringLiteral("Office"));
    // Two profiles exist, and the one call must name the profile of the entry that was dialled.
    EXPECT_EQ(nm.ManagerCalls(QStringLiteral("ActivateConnection")), QStringList{profile});
    EXPECT_TRUE(dialUp->IsInternetConnected());
}

TEST_F(NetworkManagerDialUpTest, DialAcceptsAtOnceWhenNetworkManagerActivatesAtOnce)
{
    nm.AddConnection(QStringLiteral("Office"));
    // The callback does nothing, so the window must close by itself. If the dial ends before the
    // first tick, the callback is not called at all.
    EXPECT_EQ(DialDriving(QStringLiteral("Office"), [](DialWindow&) { return true; }), 0);
    EXPECT_TRUE(dialUp->IsInternetConnected());
}

TEST_F(NetworkManagerDialUpTest, CancelDeactivatesWhatTheDialStarted)
{
    nm.AddConnection(QStringLiteral("Office"));
    nm.OverrideManagerMethod(QStringLiteral("ActivateConnection"), QStringLiteral("ooo"),
                             QStringLiteral("o"), kActivateAndStayActivating);

    const int result = DialDriving(QStringLiteral("Office"), [](DialWindow& window) {
        if (test::DialStatusText(window) != QStringLiteral("Connecting..."))
            return false;
        // The button still means Cancel at this point, as the dial is under way.
        test::DialButton(window)->click();
        return true;
    });

    EXPECT_EQ(result, 1);
    // The mock goes on listing a connection after it is deactivated without a device, so the path
    // started by the dial can be compared with the path that was deactivated.
    EXPECT_EQ(nm.ManagerCalls(QStringLiteral("DeactivateConnection")), nm.ActiveConnectionPaths());
    EXPECT_FALSE(dialUp->IsInternetConnected());
}

TEST_F(NetworkManagerDialUpTest, CancelBeforeNetworkManagerAnswersDeactivatesOnceItDoes)
{
    // ActivateConnection answers only once the test has pressed Cancel.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file does not exist yet. Creating it is the signal for the replaced method in the mock
    // to go on.
    const QString release = dir.filePath(QStringLiteral("release"));
    nm.AddConnection(QStringLiteral("Office"));
    nm.OverrideManagerMethod(
        QStringLiteral("ActivateConnection"), QStringLiteral("ooo"), QStringLiteral("o"),
        QStringLiteral("import os, time\n"
                       "while not os.path.exists('%1'): time.sleep(0.02)\n"
                       "ret = self.activate_connection(self, args[0], args[1], args[2])")
            .arg(release));

    const int result = DialDriving(QStringLiteral("Office"), [&](DialWindow& window) {
        // The status starts with this word while the answer to the activation is outstanding,
        // which is the moment the test needs. The mock is busy in its loop then, so the callback
        // must not call nm before the file exists.
        if (!test::DialStatusText(window).startsWith(QStringLiteral("Starting")))
            return false;
        test::DialButton(window)->click();
        EXPECT_TRUE(window.isVisible()); // waits for the answer to undo it
        // Opening for writing creates the file, the loop in the mock ends, and the late answer
        // reaches a dial that is already cancelled.
        QFile(release).open(QIODevice::WriteOnly);
        return true;
    });

    EXPECT_EQ(result, 1);
    const QStringList active = nm.ActiveConnectionPaths();
    ASSERT_EQ(active.size(), 1);
    // The path became known only with the late answer. The window had to wait for it to be able to
    // deactivate the connection.
    EXPECT_EQ(nm.ManagerCalls(QStringLiteral("DeactivateConnection")), active);
}

TEST_F(NetworkManagerDialUpTest, AHungNetworkManagerCostsAWaitNotAFreeze)
{
    NetworkManagerDialUp impatient(nullptr, 300);
    nm.Activate(nm.AddConnection(QStringLiteral("Office")));
    // Shows that this object sees the line while the mock answers, so the values that follow come
    // from the freeze and not from the setup.
    ASSERT_TRUE(impatient.IsInternetConnected());

    // The stopped process keeps its bus name, so callers find a service that never replies, which
    // is a different case from no service at all.
    nm.Freeze();
    EXPECT_FALSE(impatient.IsDialUpInstalled());
    QStringList names;
    EXPECT_FALSE(impatient.ListEntries(names));
    EXPECT_FALSE(impatient.IsInternetConnected());
    EXPECT_EQ(impatient.HangUpConnection(QStringLiteral("Office"), tell), 0);
    // Called directly and not through DialDriving, so no timer would close a window: the dial has
    // to come back on its own.
    EXPECT_EQ(impatient.DialConnection(QStringLiteral("Office")), 1);
    nm.Thaw();
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(NetworkManagerDialUpTest, FailedDialsReturnOneAndSayWhyInTheWindow)
{
    // One row for each way a dial can fail, with what the window must say at the end.
    struct Case {
        const char* name;
        QString entry;
        QString activateCode;     // replaces ActivateConnection when set
        bool dropWhileConnecting; // the connection goes to deactivated
        std::chrono::milliseconds timeLimit;
        QString expectedStatus;
        // True only where the dial started a connection that is still there when it gives up and
        // has to be undone.
        bool expectDeactivation;
    };
    // The first two rows fail on the name, the third on the activation itself, and the fourth
    // loses a connection that is already down. Only the time limit leaves something to deactivate.
    const Case cases[] = {
        {"unknown entry", QStringLiteral("Nowhere"), {}, false, 2min,
         QStringLiteral("There is no connection named \"Nowhere\"."), false},
        {"entry differs in case", QStringLiteral("office"), {}, false, 2min,
         QStringLiteral("There is no connection named \"office\"."), false},
        {"activation refused", QStringLiteral("Office"),
         QStringLiteral("raise dbus.exceptions.DBusException('No modem is available.', "
                        "name='org.freedesktop.NetworkManager.UnknownDevice')"),
         false, 2min, QStringLiteral("The connection could not be started: No modem is available."), false},
        {"connection drops", QStringLiteral("Office"), kActivateAndStayActivating, true, 2min,
         QStringLiteral("The connection went down before it was up."), false},
        {"time limit", QStringLiteral("Office"), kActivateAndStayActivating, false, 300ms,
         QStringLiteral("The connection did not come up in time."), true},
    };
    nm.AddConnection(QStringLiteral("Office"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mock for each row drops the replaced method, the recorded calls and the
        // connections of the row before.
        nm.Stop();
        ASSERT_NO_FATAL_FAILURE(nm.Start());
        nm.AddConnection(QStringLiteral("Office"));
        // An empty code leaves the template's own method in place.
        if (!c.activateCode.isEmpty())
            nm.OverrideManagerMethod(QStringLiteral("ActivateConnection"), QStringLiteral("ooo"),
                                     QStringLiteral("o"), c.activateCode);
        // The dial-up object lives through all rows, so the limit is set again for each one.
        dialUp->SetDialTimeLimit(c.timeLimit);

        const int result = DialDriving(c.entry, [&](DialWindow& window) {
            // The callback keeps returning false until the button says Close, so this may run on
            // several ticks. Setting the same state again does no harm.
            if (c.dropWhileConnecting && test::DialStatusText(window) == QStringLiteral("Connecting...")) {
                for (const QString& path : nm.ActiveConnectionPaths())
                    nm.SetState(path, kDeactivated);
            }
            return CloseAfterFailure(window);
        });

        EXPECT_EQ(result, 1);
        EXPECT_EQ(lastStatus, c.expectedStatus);
        // In the time limit row exactly one deactivation must have been sent.
        EXPECT_EQ(nm.ManagerCalls(QStringLiteral("DeactivateConnection")).size() == 1, c.expectDeactivation);
        EXPECT_FALSE(dialUp->IsInternetConnected());
    }
}

// Reuses the whole fixture, but SetUp leaves the mock out, so the dial-up object is built on a bus
// where NetworkManager's name has no owner.
class NetworkManagerAbsentTest : public NetworkManagerDialUpTest {
protected:
    NetworkManagerAbsentTest() { startWithoutNetworkManager_ = true; }
};

TEST_F(NetworkManagerAbsentTest, EveryRoutineGivesItsNoServiceValueUntilNetworkManagerStarts)
{
    EXPECT_FALSE(dialUp->DialUpAvailable());
    EXPECT_FALSE(dialUp->IsDialUpInstalled());
    QStringList names{QStringLiteral("kept")};
    EXPECT_FALSE(dialUp->ListEntries(names));
    // A failed listing leaves the caller's list as it was, while a successful one empties it
    // first.
    EXPECT_EQ(names, QStringList{QStringLiteral("kept")});
    bool windowShown = false;
    // The callback would note any visible window. None opens without the service, so it is never
    // called and the dial returns 1 straight away.
    EXPECT_EQ(DialDriving(QStringLiteral("Office"), [&](DialWindow&) { return windowShown = true; }), 1);
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(dialUp->HangUpConnection(QStringLiteral("Office"), tell), 0);
    EXPECT_FALSE(dialUp->IsInternetConnected());
    EXPECT_TRUE(boxes.isEmpty());

    // NetworkManager may start while Korvel runs: it is asked again.
    ASSERT_NO_FATAL_FAILURE(nm.Start());
    // The same object finds the service now, so this question goes to the bus each time it is
    // asked.
    EXPECT_TRUE(dialUp->IsDialUpInstalled());
    EXPECT_FALSE(dialUp->DialUpAvailable()); // the start-up answer stays as it was
    // Stop returns only after the name is free, so the next question cannot reach an owner that is
    // about to leave.
    nm.Stop();
    EXPECT_FALSE(dialUp->IsDialUpInstalled());
}

} // namespace
} // namespace korvel
