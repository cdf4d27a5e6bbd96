// The check cycle over dial-up, end to end: python-dbusmock's NetworkManager
// on a private bus stands for the dial-up service, the real dial window
// dials, and a real Dovecot on 127.0.0.1:110 holds the mailbox. Runs in a
// private network namespace of its own.

#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/CheckCycleView.h"
#include "base/MessageBox.h"
#include "settings/Account.h"
#include "settings/SettingsOptions.h"
#include "dialup/DialWindow.h"
#include "dialup/NetworkManagerDialUp.h"
#include "net/WinsockErrors.h"

#include "tests/dialup/DialWindowFace.h"
#include "tests/dialup/MockNetworkManager.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace korvel {
namespace {

using test::DovecotServer;
using test::MakeRawMessage;
using test::TempFolder;
using test::WaitUntil;

// The times in the log are those of the C locale; set before any is written.
const bool kCLocale = [] { return ::setenv("LC_ALL", "C", 1) == 0; }();
// Registered before main runs, so the private bus is set up ahead of the first test. GoogleTest
// owns the object and deletes it.
const auto* const kBusEnvironment = ::testing::AddGlobalTestEnvironment(new test::PrivateSystemBus);

// Used both for the mock's PPPoE profile and for the entry in the options; the two must agree or
// the dial finds no such connection.
const QString kProfile = QStringLiteral("Office");

// Leaves an activated profile in the activating state, as a modem that is
// still dialling would.
const QString kActivateAndStayActivating = QStringLiteral(
    "ret = self.activate_connection(self, args[0], args[1], args[2])\n"
    "objects[ret].Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(1))");

// One message box as the handler received it. The defaulted comparison lets whole lists of boxes
// be checked with a single EXPECT_EQ.
struct Box {
    QString text, caption;
    bool operator==(const Box&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Box.
// Without it a failed comparison would print raw bytes instead of the two texts.
void PrintTo(const Box& box, std::ostream* out)
{
    *out << "box \"" << box.text.toStdString() << "\" caption \"" << box.caption.toStdString() << '"';
}

// The main window as the check cycle sees it, recording what it is told.
class RecordingView : public CheckCycleView {
public:
    // ClearStatus empties this list, so it holds the lines shown since the last clear, while asked
    // and looks keep growing for the whole test.
    QStringList statusLines;
    QStringList asked;
    QList<bool> looks; // the idle flag of every SetMainFormsControlsStatus
    bool answerContinue = true;
    int notCheckingIcons = 0;
    // The two hooks let a test look at the outside world at the very moment the cycle reports
    // something, such as which lines are up as it begins to connect.
    std::function<void(const QString&)> onStatus;
    std::function<void(const QString&)> onAsk;

    void ShowStatus(const QString& text) override
    {
        // Recorded before the hook runs, so the hook already finds its own line in the list.
        statusLines.append(text);
        if (onStatus)
            onStatus(text);
    }
    void ClearStatus() override { statusLines.clear(); }
    bool AskErrorResponse(const QString& text) override
    {
        asked.append(text);
        if (onAsk)
            onAsk(text);
        // True stands for going on with checking, false for stopping it; the hook above has run by
        // then and could still change the answer.
        return answerContinue;
    }
    void SetMainFormsControlsStatus(bool idle) override { looks.append(idle); }
    int CheckIntervalRow() const override { return 0; }
    // This caption turns up again in the status line the tests expect after a check, "Will retry
    // after 10 Seconds At : ".
    QString CheckIntervalCaption() const override { return QStringLiteral("10 Seconds"); }
    void DockToTray() override {}
    void ShowTrayIcon() override {}
    void RemoveTrayIcon() override {}
    void ShowNotCheckingIcon() override { ++notCheckingIcons; }
    void MailboxChecked(int) override {}
    void HideMessagesWindow() override {}
    void StopSpeaking() override {}
};

// Sees every dial window the moment it is shown.
class ShowWatch : public QObject {
public:
    std::function<void(DialWindow&)> onShow;

    // Installed on the application object, so it sees events for other objects too and has to pick
    // out the dial windows by cast. It returns false throughout, which lets the event go on to its
    // receiver; true would keep the window from handling its own show event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && onShow) {
            if (auto* window = qobject_cast<DialWindow*>(watched))
                onShow(*window);
        }
        return false;
    }
};

// True when every line of wanted appears in lines, in this order.
bool InOrder(const QStringList& lines, const QStringList& wanted)
{
    // The search resumes just past the last match, so other lines may stand between the wanted
    // ones, and a line wanted twice must occur twice. With lines A, B, A, wanting A, A matches at
    // 0 and 2; wanting B, B matches at 1, then finds nothing from 2 on and fails. An empty wanted
    // list is true.
    qsizetype from = 0;
    for (const QString& line : wanted) {
        from = lines.indexOf(line, from);
        if (from < 0)
            return false;
        ++from;
    }
    return true;
}

// Puts a real cycle, scheduler and dial-up service between a mock NetworkManager and a real mail
// server. A test sets the options and dialAction, fires one tick, and then judges by four records:
// the log file, the view, the mock's calls and the dial windows seen.
class DialUpCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kCLocale);
        ASSERT_TRUE(work.IsValid()) << work.ErrorText().toStdString();
        previousFolder_ = QDir::currentPath();
        // LogLines reads KORVEL.LOG from the temporary folder, so the process has to work there
        // for the log to land in it. The old folder is kept for TearDown.
        ASSERT_TRUE(QDir::setCurrent(work.Path()));
        // Message boxes are recorded rather than shown, so none waits for a click. The handler
        // captures this fixture and must be put back before it dies.
        previousHandler_ = SetMessageBoxHandler(
            [this](const QString& text, const QString& caption) { boxes.append({text, caption}); });

        ASSERT_TRUE(server.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        for (int n = 1; n <= 2; ++n)
            ASSERT_FALSE(server.AddMessage(QStringLiteral("alice"),
                                           MakeRawMessage(QStringLiteral("Ann <ann@korvel.test>"),
                                                          QStringLiteral("alice@korvel.test"),
                                                          QStringLiteral("Subject %1").arg(n),
                                                          QStringLiteral("<%1@korvel.test>").arg(n),
                                                          QStringLiteral("Body %1").arg(n)))
                             .isEmpty());
        ASSERT_TRUE(server.Start()) << server.ErrorText().toStdString();

        // A derived fixture can skip this whole block; the mock is then never started, and
        // profilePath and ownNetwork stay empty.
        if (!withoutNetworkManager_) {
            ASSERT_NO_FATAL_FAILURE(nm.Start());
            // With a device the mock's DeactivateConnection really takes the
            // connection down, as NetworkManager does.
            AddEthernetDevice();
            // The machine's own network is up, as on any desk: it must not
            // pass for a dialled line nor be offered as an entry.
            ownNetwork = {nm.Activate(nm.AddConnection(QStringLiteral("Wired connection 1"),
                                                       QStringLiteral("802-3-ethernet"))),
                          nm.Activate(nm.AddConnection(QStringLiteral("lo"), QStringLiteral("loopback")))};
            // These two stay down. Together with the profile to dial they give the service a
            // wireless, a GSM and a PPPoE connection to choose among.
            nm.AddConnection(QStringLiteral("Cafe"), QStringLiteral("802-11-wireless"));
            nm.AddConnection(QStringLiteral("Home"), QStringLiteral("gsm"));
            profilePath = nm.AddConnection(kProfile, QStringLiteral("pppoe"));
            // The activations of the machine's own network above are calls too; without this they
            // would be counted among those the check makes.
            nm.ClearManagerCalls();
        }

        options.connectUsingLAN = false;
        options.dialUpEntryIndex = 1;
        options.dialUpEntryText = kProfile;

        StartDialWindowWatch();
        // Each object is handed the one before it: the cycle takes the dial-up service and the
        // scheduler takes the cycle. Building starts here because the service should find the
        // mock, when there is one, already on the bus.
        dialUp.emplace();
        cycle.emplace(view, options, *dialUp, account);
        scheduler.emplace(view, options);
        scheduler->Add(*cycle);
        // No tick of its own while a test runs; tests that want ticks shorten it.
        scheduler->SetTimerInterval(3600000);
    }

    void TearDown() override
    {
        // Destroyed in the reverse of the order they were built, so that nothing outlives an
        // object it was given.
        scheduler.reset();
        cycle.reset();
        dialUp.reset();
        windowWatch_.stop();
        qApp->removeEventFilter(&showWatch_);
        SetMessageBoxHandler(std::move(previousHandler_));
        // The process leaves the temporary folder here, while it still exists; the folder object
        // itself goes later, with the fixture's members.
        QDir::setCurrent(previousFolder_);
    }

    void AddEthernetDevice()
    {
        // Addressed to the mock's control interface, not to NetworkManager's own, since real
        // NetworkManager has no call that invents a device. systemBus() reaches the private bus
        // that the test environment set up.
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop/NetworkManager"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddEthernetDevice"));
        message.setArguments({QStringLiteral("eth0"), QStringLiteral("eth0"), 100 /* activated */});
        const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, test::kGenerousWaitMs);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Watches for the dial window while the cycle dials: records the title
    // of every one shown (a window that closes by itself may come and go
    // between two ticks), its status, and hands it to dialAction until that
    // returns true. A window left open for a very long time is closed as a
    // failure, so a fault cannot hang the run.
    void StartDialWindowWatch()
    {
        // Two watches work together: the event filter catches each window as it is shown, while
        // the timer below follows an open one and can act on it.
        qApp->installEventFilter(&showWatch_);
        showWatch_.onShow = [this](DialWindow& window) { dialWindowTitles.append(window.windowTitle()); };
        windowWatch_.setInterval(20);
        // The check sits in the dial window's nested event loop while it dials, so test code after
        // the tick cannot run; a timer still fires inside that loop and can press its buttons.
        QObject::connect(&windowWatch_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<DialWindow*>(widget);
                if (!window || !window->isVisible())
                    continue;
                // Started at the first sighting and not restarted, so the limit of 120000 ms, two
                // minutes, counts from the first dial window of the test.
                if (!openWindow_.isValid())
                    openWindow_.start();
                // Read before the action may click, so after the window has gone this still holds
                // the text the action acted upon.
                lastDialStatus = test::DialStatusText(*window);
                if (openWindow_.hasExpired(120000)) {
                    ADD_FAILURE() << "the dial window stayed open: " << lastDialStatus.toStdString();
                    window->done(QDialog::Rejected);
                } else if (dialAction && !dialActionDone_) {
                    // The result is remembered, so an action that reported success is not run
                    // again on a window still closing. One that returned false gets another try 20
                    // ms later.
                    dialActionDone_ = dialAction(*window);
                }
            }
        });
        windowWatch_.start();
    }

    // Starts one check as a timer tick would, and waits until it has ended.
    void RunOneCheck()
    {
        // The dial takes place inside this call, but the mail session continues from the event
        // loop afterwards, so its end has to be waited for.
        scheduler->MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([this] { return !cycle->Checking(); }))
            << "the check did not end; status:\n" << view.statusLines.join('\n').toStdString();
    }

    QStringList LogLines() const
    {
        // The text ends with a line break, so the split leaves an empty last piece, which is
        // dropped: "a\r\nb\r\n" gives a, b and an empty string, and two lines are returned. An
        // empty log likewise gives an empty list.
        QStringList lines = QString::fromLocal8Bit(work.ReadFile(QStringLiteral("KORVEL.LOG")))
                                .split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // The log a check writes before it decides how to connect.
    static void ExpectCheckStart(const QStringList& log)
    {
        // Guards the two index accesses below. The failure ends this helper alone, and the calling
        // test goes on.
        ASSERT_GE(log.size(), 2) << ::testing::PrintToString(log);
        EXPECT_EQ(log[0], QStringLiteral("Will Start MailChecking Now"));
        // The time differs from run to run, so its form is checked: two digits each for hours,
        // minutes and seconds, with nothing after them. Tests that want the exact rest of the log
        // compare from the third line on.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Time : \\d\\d:\\d\\d:\\d\\d$")).match(log[1]).hasMatch())
            << log[1].toStdString();
    }

    QStringList Activations() { return nm.ManagerCalls(QStringLiteral("ActivateConnection")); }
    // The active connections other than the machine's own network.
    QStringList DialUpLines()
    {
        // The mock lists all active connections, the machine's Ethernet and loopback included.
        // Taking those out leaves what was dialled, so an empty result means that no dialled line
        // is up.
        QStringList lines = nm.ActiveConnectionPaths();
        for (const QString& own : ownNetwork)
            lines.removeAll(own);
        return lines;
    }
    // Compared with paths of active connections, whereas Activations() is compared with the path
    // of a profile: NetworkManager starts a stored profile but stops the running connection made
    // from it.
    QStringList Deactivations() { return nm.ManagerCalls(QStringLiteral("DeactivateConnection")); }

    TempFolder work;
    DovecotServer server; // port 110 of this test's own network namespace
    test::MockNetworkManager nm;
    QString profilePath;
    QStringList ownNetwork; // active Ethernet and loopback connections
    PlainSettingsOptions options;
    TAccount account{QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret")};
    RecordingView view;
    QList<Box> boxes;
    QStringList dialWindowTitles;
    QString lastDialStatus;
    std::function<bool(DialWindow&)> dialAction;
    // Optional, so that these three are built in SetUp, after the mock has started, and destroyed
    // in TearDown in a chosen order.
    std::optional<NetworkManagerDialUp> dialUp;
    std::optional<CheckCycle> cycle;
    std::optional<CheckScheduler> scheduler;
    // SetUp reads this, so it must be set earlier, in the constructor of a derived fixture; a test
    // body would be too late.
    bool withoutNetworkManager_ = false;

private:
    QString previousFolder_;
    MessageBoxHandler previousHandler_;
    ShowWatch showWatch_;
    QTimer windowWatch_;
    QElapsedTimer openWindow_;
    bool dialActionDone_ = false;
};

// --- A profile that is down: dial, check, and hang up when so configured ---

class DialledCheckTest : public DialUpCheckTest, public ::testing::WithParamInterface<bool> {};

// Runs the same check with automatic hang-up off and on. What was up at the moment of connecting
// is kept and compared with what is up, or was hung up, at the end.
TEST_P(DialledCheckTest, DialsThroughTheWindowChecksOverItAndHangsUpOnlyWhenConfigured)
{
    const bool autoDisconnect = GetParam();
    options.automaticallyDisconnectAfterChecking = autoDisconnect;
    // What was up when the cycle began to connect to the server.
    QStringList activeWhenConnecting;
    // Tells a hook that never ran from one that ran and found no line up, and keeps the snapshot
    // to the first connection.
    bool sawConnecting = false;
    view.onStatus = [&](const QString& text) {
        if (!sawConnecting && text.startsWith(QStringLiteral("Connecting to "))) {
            sawConnecting = true;
            activeWhenConnecting = DialUpLines();
        }
    };

    ASSERT_NO_FATAL_FAILURE(RunOneCheck());

    const QStringList log = LogLines();
    ExpectCheckStart(log);
    // Just the order is fixed here; the log may hold further lines in between.
    EXPECT_TRUE(InOrder(log, {QStringLiteral("DUN Connection"), QStringLiteral("It is not connected to Internet"),
                              QStringLiteral("Connection is established by our program"),
                              QStringLiteral("TotalMessages : 2")}))
        << ::testing::PrintToString(log);
    EXPECT_FALSE(log.contains(QStringLiteral("Connection is not established by our program")));

    // Dialled through the window, which closed by itself once the line was up.
    EXPECT_EQ(dialWindowTitles, QStringList{kProfile});
    EXPECT_EQ(Activations(), QStringList{profilePath});
    EXPECT_TRUE(cycle->DialledByUs());
    ASSERT_TRUE(sawConnecting);
    // The line was already up when the cycle turned to the mail server, so the check waited for
    // the dial to succeed.
    ASSERT_EQ(activeWhenConnecting.size(), 1);

    // The check was completed over it.
    EXPECT_EQ(cycle->Mail().AllMessages.size(), 2);
    EXPECT_EQ(cycle->Mail().NewMessageCount, 2);
    EXPECT_TRUE(view.asked.isEmpty()) << ::testing::PrintToString(view.asked);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(view.statusLines.last().startsWith(QStringLiteral("Will retry after 10 Seconds At : ")))
        << ::testing::PrintToString(view.statusLines);
    EXPECT_TRUE(WaitUntil([this] { return scheduler->MailCheckTimer().isActive(); }));

    if (autoDisconnect) {
        // The connection hung up is the very one that carried the check, and it was hung up once.
        EXPECT_EQ(Deactivations(), activeWhenConnecting);
        EXPECT_TRUE(DialUpLines().isEmpty());
        EXPECT_FALSE(dialUp->IsInternetConnected());
    } else {
        EXPECT_TRUE(Deactivations().isEmpty());
        EXPECT_EQ(DialUpLines(), activeWhenConnecting);
        EXPECT_TRUE(dialUp->IsInternetConnected());
    }
    // Holds in both variants: hanging up must not touch the connections that were there before the
    // dial.
    for (const QString& own : ownNetwork)
        EXPECT_TRUE(nm.ActiveConnectionPaths().contains(own)) << qPrintable(own);
}

// Bool() supplies false and true; the lambda turns them into the test name endings Off and On.
INSTANTIATE_TEST_SUITE_P(AutomaticallyDisconnect, DialledCheckTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "On" : "Off");
                         });

TEST_F(DialUpCheckTest, AHangUpTheServiceRefusesIsShownAsConnectionError)
{
    options.automaticallyDisconnectAfterChecking = true;
    // Replaces the mock's method with code that raises a D-Bus error. The signature stays that of
    // the real call, one object path in and nothing out, so the call arrives and fails as a
    // refusal.
    nm.OverrideManagerMethod(
        QStringLiteral("DeactivateConnection"), QStringLiteral("o"), QString(),
        QStringLiteral("raise dbus.exceptions.DBusException('Not authorized to control networking.', "
                       "name='org.freedesktop.NetworkManager.PermissionDenied')"));

    ASSERT_NO_FATAL_FAILURE(RunOneCheck());

    EXPECT_TRUE(cycle->DialledByUs());
    // The text of the D-Bus error reaches the user unchanged, in a single box, and the timer goes
    // on afterwards despite it.
    EXPECT_EQ(boxes, (QList<Box>{{QStringLiteral("Not authorized to control networking."),
                                  QStringLiteral("Connection Error")}}));
    EXPECT_TRUE(WaitUntil([this] { return scheduler->MailCheckTimer().isActive(); }));
}

// --- A connection already up ---

TEST_F(DialUpCheckTest, AConnectionAlreadyUpIsUsedAsItIsAndLeftUp)
{
    // Automatic hang-up is on deliberately: the line must stay up because the program did not dial
    // it, not because hanging up was switched off.
    options.automaticallyDisconnectAfterChecking = true;
    const QString active = nm.Activate(profilePath);
    // Forgets the activation made by the test itself on the line above, so that Activations()
    // shows just what the check does.
    nm.ClearManagerCalls();

    ASSERT_NO_FATAL_FAILURE(RunOneCheck());

    const QStringList log = LogLines();
    ExpectCheckStart(log);
    EXPECT_TRUE(InOrder(log, {QStringLiteral("DUN Connection"), QStringLiteral("TotalMessages : 2")}))
        << ::testing::PrintToString(log);
    // With a line found up the cycle goes straight from "DUN Connection" to the mail server;
    // neither the message about being offline nor the one about dialling may appear.
    EXPECT_FALSE(log.contains(QStringLiteral("It is not connected to Internet")));
    EXPECT_FALSE(log.contains(QStringLiteral("Connection is established by our program")));
    EXPECT_TRUE(dialWindowTitles.isEmpty());
    EXPECT_TRUE(Activations().isEmpty());
    EXPECT_FALSE(cycle->DialledByUs());
    EXPECT_EQ(cycle->Mail().AllMessages.size(), 2);
    EXPECT_TRUE(view.asked.isEmpty()) << ::testing::PrintToString(view.asked);
    EXPECT_TRUE(Deactivations().isEmpty());
    EXPECT_EQ(DialUpLines(), QStringList{active});
    EXPECT_TRUE(WaitUntil([this] { return scheduler->MailCheckTimer().isActive(); }));
}

// --- Checking disabled while disconnected ---

TEST_F(DialUpCheckTest, DisabledWhenDisconnectedSkipsTheCheckWithoutDialling)
{
    options.disableCheckingWhenDisconnected = true;
    options.automaticallyDisconnectAfterChecking = true;

    // Called directly, without waiting, because a skipped check is over when the call returns. The
    // assertion that follows relies on that.
    scheduler->MailCheckTimerTimer();

    EXPECT_FALSE(cycle->Checking());
    const QStringList log = LogLines();
    ExpectCheckStart(log);
    // Compares the whole rest of the log, so one more line, such as a message count, would fail
    // the test too.
    EXPECT_EQ(log.mid(2), (QStringList{QStringLiteral("DUN Connection"),
                                       QStringLiteral("It is not connected to Internet"),
                                       QStringLiteral("Connection is Disconnected, So it will not check mail")}));
    EXPECT_TRUE(dialWindowTitles.isEmpty());
    EXPECT_TRUE(Activations().isEmpty());
    EXPECT_TRUE(Deactivations().isEmpty());
    EXPECT_FALSE(cycle->DialledByUs());
    // The skip shows nothing in the window; the log is its one trace, and the timer is armed again
    // for the next tick.
    EXPECT_TRUE(view.statusLines.isEmpty()) << ::testing::PrintToString(view.statusLines);
    EXPECT_TRUE(view.asked.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(WaitUntil([this] { return scheduler->MailCheckTimer().isActive(); }));
}

// --- No NetworkManager on the bus ---

class NoNetworkManagerCheckTest : public DialUpCheckTest {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the flag is in place when SetUp
    // decides whether to start the mock.
    NoNetworkManagerCheckTest() { withoutNetworkManager_ = true; }
};

TEST_F(NoNetworkManagerCheckTest, EveryTickSaysThereIsNoDialUpNetworkingAndTheTimerGoesOn)
{
    scheduler->MailCheckTimerTimer();

    EXPECT_FALSE(cycle->Checking());
    EXPECT_EQ(boxes, (QList<Box>{{QStringLiteral("There is no Dial Up Networking"), QStringLiteral("Korvel Error")}}));
    const QStringList log = LogLines();
    ExpectCheckStart(log);
    // Exactly the two opening lines: the check gives up before it writes "DUN Connection", unlike
    // one that finds the service but no line.
    EXPECT_EQ(log.size(), 2) << ::testing::PrintToString(log);
    EXPECT_TRUE(view.statusLines.isEmpty());
    EXPECT_TRUE(dialWindowTitles.isEmpty());
    ASSERT_TRUE(WaitUntil([this] { return scheduler->MailCheckTimer().isActive(); }));

    // The timer's own ticks repeat it.
    scheduler->SetTimerInterval(50);
    // One box came from the tick made by hand above, so three means that at least two came from
    // the timer at its new 50 ms interval.
    EXPECT_TRUE(WaitUntil([this] { return boxes.size() >= 3; }));
    scheduler->MailCheckTimer().stop();
    for (const Box& box : boxes)
        EXPECT_EQ(box, (Box{QStringLiteral("There is no Dial Up Networking"), QStringLiteral("Korvel Error")}));
    EXPECT_FALSE(LogLines().contains(QStringLiteral("DUN Connection")));
    EXPECT_FALSE(cycle->Checking());
}

// --- The dial fails or is cancelled ---

struct FailedDial {
    // Becomes the end of the test's name, so it must be unique among the cases and use letters,
    // digits or underscores alone.
    const char* name;
    QString entry;
    QString activateCode; // replaces ActivateConnection when set
    // Runs at each tick of the window watch until it returns true.
    std::function<bool(DialWindow&)> act;
    QString expectedStatus; // what the window said last; empty: not checked
};

// Closes the window once the attempt has failed and offers Close.
bool CloseAfterFailure(DialWindow& window)
{
    // The same button cancels a dial in progress, so clicking before its caption has changed would
    // end the attempt instead of acknowledging its failure. False asks the window watch to try
    // again.
    if (test::DialButton(window)->text() != QStringLiteral("Close"))
        return false;
    test::DialButton(window)->click();
    return true;
}

bool CancelWhileConnecting(DialWindow& window)
{
    // Waits for the activation to be under way, so that a running attempt is cancelled. The case
    // that uses this also holds the mock in the activating state; otherwise the dial could succeed
    // before the watch gets its turn.
    if (test::DialStatusText(window) != QStringLiteral("Connecting..."))
        return false;
    test::DialButton(window)->click();
    return true;
}

class FailedDialCheckTest : public DialUpCheckTest, public ::testing::WithParamInterface<FailedDial> {};

TEST_P(FailedDialCheckTest, SkipsTheCheckAndConnectsNowhere)
{
    const FailedDial& c = GetParam();
    // Turned on so that the test also covers hanging up: after a failed dial there is no line of
    // ours for it to act on.
    options.automaticallyDisconnectAfterChecking = true;
    options.dialUpEntryText = c.entry;
    if (c.entry.isEmpty())
        options.dialUpEntryIndex = -1;
    // Must be in place before the tick that dials. The signature is that of the real call, three
    // object paths in and one out; cases without code of their own keep the mock's normal
    // behaviour.
    if (!c.activateCode.isEmpty())
        nm.OverrideManagerMethod(QStringLiteral("ActivateConnection"), QStringLiteral("ooo"), QStringLiteral("o"),
                                 c.activateCode);
    dialAction = c.act;

    scheduler->MailCheckTimerTimer();

    EXPECT_FALSE(cycle->Checking());
    EXPECT_FALSE(cycle->DialledByUs());
    const QStringList log = LogLines();
    ExpectCheckStart(log);
    // All four cases end in the same three lines, whatever went wrong, and nothing about mail
    // follows them.
    EXPECT_EQ(log.mid(2), (QStringList{QStringLiteral("DUN Connection"),
                                       QStringLiteral("It is not connected to Internet"),
                                       QStringLiteral("Connection is not established by our program")}));
    // One window and no more: a failed dial is not tried again within the same check.
    EXPECT_EQ(dialWindowTitles, QStringList{c.entry});
    if (!c.expectedStatus.isEmpty()) {
        EXPECT_EQ(lastDialStatus, c.expectedStatus);
    }
    // Nothing connects: no status line, no question, nothing left up.
    EXPECT_TRUE(view.statusLines.isEmpty()) << ::testing::PrintToString(view.statusLines);
    EXPECT_TRUE(view.asked.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(dialUp->IsInternetConnected());
    EXPECT_TRUE(WaitUntil([this] { return scheduler->MailCheckTimer().isActive(); }));
}

// The first three cases end in a failure that the window shows until Close is pressed; in the last
// the dial is still running and is cancelled by the user.
INSTANTIATE_TEST_SUITE_P(
    Dials, FailedDialCheckTest,
    ::testing::Values(FailedDial{"UnknownEntry", QStringLiteral("Nowhere"), {}, CloseAfterFailure,
                                 QStringLiteral("There is no connection named \"Nowhere\".")},
                      FailedDial{"NoEntrySelected", QString(), {}, CloseAfterFailure, {}},
                      FailedDial{"ActivationRefused", kProfile,
                                 QStringLiteral("raise dbus.exceptions.DBusException('No modem is available.', "
                                                "name='org.freedesktop.NetworkManager.UnknownDevice')"),
                                 CloseAfterFailure,
                                 QStringLiteral("The connection could not be started: No modem is available.")},
                      FailedDial{"CancelledWhileConnecting", kProfile, kActivateAndStayActivating,
                                 CancelWhileConnecting, {}}),
    [](const ::testing::TestParamInfo<FailedDial>& info) { return std::string(info.param.name); });

// --- The server refuses after we dialled ---

class RefusedAfterDialTest : public DialUpCheckTest, public ::testing::WithParamInterface<bool> {};

// The dial succeeds and the mail server then refuses. Snapshots taken in the two view hooks prove
// the order of events, which the final state alone could not show.
TEST_P(RefusedAfterDialTest, HangsUpBeforeAskingAndTheAnswerDecidesTheTimer)
{
    const bool answerContinue = GetParam();
    options.automaticallyDisconnectAfterChecking = true;
    view.answerContinue = answerContinue;
    // SetUp has started the server, and stopping it here leaves port 110 with no listener, so the
    // connection is refused at once. Dialling is unaffected, since it goes through the mock.
    server.Stop();
    QStringList activeWhenConnecting;
    view.onStatus = [&](const QString& text) {
        if (text.startsWith(QStringLiteral("Connecting to ")))
            activeWhenConnecting = DialUpLines();
    };
    QStringList hungUpWhenAsked;
    // Takes the hang-ups made so far at the moment of the question; had the line been dropped
    // after the answer, this list would be empty.
    view.onAsk = [&](const QString&) { hungUpWhenAsked = Deactivations(); };

    ASSERT_NO_FATAL_FAILURE(RunOneCheck());

    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Connection is established by our program")))
        << ::testing::PrintToString(log);
    EXPECT_TRUE(log.filter(QRegularExpression(QStringLiteral("^TotalMessages"))).isEmpty());
    ASSERT_EQ(activeWhenConnecting.size(), 1);
    ASSERT_EQ(view.asked.size(), 1) << ::testing::PrintToString(view.asked);
    EXPECT_TRUE(view.asked[0].startsWith(QStringLiteral("Error: Cannot Connect to the Mail Server:")));
    // The full text is made of the fixed start, the system's wording for a refused connection, and
    // the address and port that were tried.
    EXPECT_EQ(view.asked[0],
              QStringLiteral("Error: Cannot Connect to the Mail Server:") + WinsockErrorText(WSAECONNREFUSED)
                  + QStringLiteral(" at 127.0.0.1 port 110"));
    // Hung up before the user was asked, and only the line we dialled.
    EXPECT_EQ(hungUpWhenAsked, activeWhenConnecting);
    // The list is the same at the end as it was at the question, so the line was hung up once and
    // not again after the answer.
    EXPECT_EQ(Deactivations(), activeWhenConnecting);
    EXPECT_FALSE(dialUp->IsInternetConnected());
    EXPECT_TRUE(boxes.isEmpty());

    if (answerContinue) {
        EXPECT_TRUE(WaitUntil([this] { return scheduler->MailCheckTimer().isActive(); }));
        EXPECT_FALSE(scheduler->StoppedByError());
    } else {
        // Checked without waiting: once RunOneCheck has returned, the refusal to continue must
        // already have left the timer unarmed.
        EXPECT_FALSE(scheduler->MailCheckTimer().isActive());
        EXPECT_TRUE(scheduler->StoppedByError());
        EXPECT_EQ(view.notCheckingIcons, 1);
        ASSERT_FALSE(view.looks.isEmpty());
        // The last look given to the main form is the idle one, so its controls end up as they are
        // when no checking goes on.
        EXPECT_TRUE(view.looks.last());
    }
}

// False comes first and is the user who stops; true is the one who continues.
INSTANTIATE_TEST_SUITE_P(Answer, RefusedAfterDialTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ContinueChecking" : "StopChecking");
                         });

} // namespace
} // namespace korvel
