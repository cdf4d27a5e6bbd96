// The notification server on a bus of the test's own: a bus where no
// server answers and nothing can be started on demand, and a stand-in
// server (python3-dbus) that keeps every call and reports actions.

#include "notify/DBusNotificationServer.h"
#include "notify/NewMailNotifier.h"
#include "settings/SettingsOptions.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

namespace korvel::test {
namespace {

// kService does double duty: it is the bus name waited for in StartStandIn and also the interface
// name of the forged ActionInvoked signal. kControl is a separate interface on the same path, used
// for the test's own requests (Calls, Invoke, Dismiss).
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kControl = QStringLiteral("org.korvel.test.NotificationServer");

// A session bus with no service folders: a name nobody owns stays unowned,
// where the machine's own session configuration would start dunst.
const QByteArray kBusConfig = "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";

// Has to run before start(), because QProcess applies the modifier only when it launches the
// child.
void DieWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Collects what Qt would print, to show that an absent server goes by in silence.
QStringList* gMessages = nullptr;
// Qt takes a plain function pointer as message handler, so the target list has to be reached
// through a global. Text is dropped while gMessages is null.
void CollectMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (gMessages)
        *gMessages << text;
}

class DesktopNotificationBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.WriteFile(QStringLiteral("bus.conf"), kBusConfig));
        DieWithParent(daemon_);
        // --nofork keeps the daemon as the direct child, so terminate() reaches it, and
        // --print-address=1 writes the address to standard output, where SetUp reads it.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + folder_.FilePath(QStringLiteral("bus.conf")),
                       QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted());
        // The address may arrive in pieces, so it is gathered over several polls and counts as
        // complete only once the line end is there.
        ASSERT_TRUE(WaitUntil([this] {
            daemon_.waitForReadyRead(10);
            address_ += daemon_.readAllStandardOutput();
            return address_.contains('\n');
        })) << "dbus-daemon printed no address";
        address_ = address_.trimmed();
    }
    void TearDown() override
    {
        // Tests that never call StartStandIn have no server process to stop.
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished();
        }
        // Qt keeps connections by name for the whole process. Without this, the next test's
        // connectToBus would get back the old connection to a daemon that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("korvel"));
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        daemon_.terminate();
        daemon_.waitForFinished();
    }

    // The first call for a name connects; later calls with that name return the same connection,
    // so calling this repeatedly in a poll is cheap.
    QDBusConnection Bus(const QString& name = QStringLiteral("korvel")) const
    {
        return QDBusConnection::connectToBus(QString::fromLatin1(address_), name);
    }

    void StartStandIn(const QString& capabilities)
    {
        DieWithParent(server_);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the bus address is replaced, so a session bus client in the child joins the private
        // bus rather than the machine's own.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address_));
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::ForwardedChannels);
        server_.start(
            QStringLiteral("/usr/bin/python3"),
            {qEnvironmentVariable("KORVEL_SOURCE_DIR") + QStringLiteral("/tests/notify/notification_server.py"),
             capabilities});
        // A started process is not yet on the bus. Waiting until the name has an owner keeps the
        // first call of a test from finding no server.
        ASSERT_TRUE(WaitUntil([this] { return Bus().interface()->isServiceRegistered(kService).value(); }))
            << "the stand-in server never took its name";
    }

    QDBusMessage Control(const QString& method, const QVariantList& arguments = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kControl, method);
        call.setArguments(arguments);
        return Bus(QStringLiteral("other")).call(call);
    }
    // The record travels as one JSON string. A failed call has no string argument, which parses to
    // an empty array.
    QJsonArray Calls() const
    {
        return QJsonDocument::fromJson(Control(QStringLiteral("Calls")).arguments().value(0).toString().toUtf8())
            .array();
    }

    TempFolder folder_;
    QProcess daemon_;
    QProcess server_;
    QByteArray address_;
    PlainSettingsOptions options_;
    int shown_ = 0;
    int stopped_ = 0;
    // Showing and stopping are counted separately, so a test can tell which action ran and that it
    // ran exactly once.
    NewMailNotifier::Actions actions_ {[this] { ++shown_; }, [this] { ++stopped_; }};
};

// The first subject holds a tag and an ampersand, so the body shows whether markup was escaped.
TMailList TwoMessages()
{
    TMailList messages(2);
    messages[0].SenderName = QStringLiteral("Ann Lee");
    messages[0].Subject = QStringLiteral("<b>Lunch</b> & more");
    messages[1].SenderName = QStringLiteral("bob@example.org");
    messages[1].Subject = QStringLiteral("Plans");
    return messages;
}

TEST_F(DesktopNotificationBus, WithoutAServerOrWithoutABusNothingHappensAndNothingIsReported)
{
    QStringList messages;
    gMessages = &messages;
    // The handler stays installed until both scopes have closed, so messages printed while the
    // notifiers and servers are destroyed count too.
    const QtMessageHandler previous = qInstallMessageHandler(CollectMessage);
    {
        DBusNotificationServer server(Bus());
        NewMailNotifier notifier(server, options_, actions_);
        EXPECT_FALSE(notifier.ServerAnswers());
        notifier.NewMailArrived(TwoMessages(), 2, true);
        EXPECT_EQ(server.Notify({}), 0u);
    }
    {
        DBusNotificationServer server(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("none")));
        NewMailNotifier notifier(server, options_, actions_);
        EXPECT_FALSE(notifier.ServerAnswers());
        notifier.NewMailArrived(TwoMessages(), 2, true);
    }
    // TearDown does not know this connection name, so the test drops it itself.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    qInstallMessageHandler(previous);
    // The list is local to this test, so the global must not outlive it.
    gMessages = nullptr;
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DesktopNotificationBus, NotifyCarriesEverythingAndTheNextCheckReplacesTheNotification)
{
    StartStandIn(QStringLiteral("actions,body-markup"));
    DBusNotificationServer server(Bus());
    NewMailNotifier notifier(server, options_, actions_);
    EXPECT_TRUE(notifier.ServerAnswers());

    notifier.NewMailArrived(TwoMessages(), 2, true);
    // One message and no speech: the summary changes from a count to the sender's name, and the
    // second action goes away.
    notifier.NewMailArrived(TwoMessages().first(1), 1, false);
    const QJsonArray calls = Calls();
    ASSERT_EQ(calls.size(), 2);
    const QJsonObject first = calls[0].toObject();
    EXPECT_EQ(first[QStringLiteral("app_name")].toString(), QStringLiteral("Korvel"));
    EXPECT_EQ(first[QStringLiteral("replaces_id")].toInt(), 0);
    EXPECT_EQ(first[QStringLiteral("app_icon")].toString(), QStringLiteral("korvel"));
    EXPECT_EQ(first[QStringLiteral("summary")].toString(), QStringLiteral("2 new messages"));
    EXPECT_EQ(first[QStringLiteral("body")].toString(),
              QStringLiteral("Ann Lee: &lt;b&gt;Lunch&lt;/b&gt; &amp; more\nbob@example.org: Plans"));
    EXPECT_EQ(first[QStringLiteral("actions")].toArray(),
              QJsonArray({QStringLiteral("default"), QStringLiteral("Show"), QStringLiteral("stop-speaking"),
                          QStringLiteral("Stop speaking")}));
    EXPECT_EQ(first[QStringLiteral("hints")].toObject(),
              QJsonObject({{QStringLiteral("category"), QStringLiteral("email.arrived")},
                           {QStringLiteral("desktop-entry"), QStringLiteral("korvel")}}));
    EXPECT_EQ(first[QStringLiteral("expire_timeout")].toInt(), -1);

    const QJsonObject second = calls[1].toObject();
    // The second call names the id the server gave the first, so the notification is replaced
    // instead of a second one being stacked on it.
    EXPECT_EQ(second[QStringLiteral("replaces_id")].toInt(), first[QStringLiteral("id")].toInt());
    EXPECT_EQ(second[QStringLiteral("summary")].toString(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(second[QStringLiteral("actions")].toArray(),
              QJsonArray({QStringLiteral("default"), QStringLiteral("Show")}))
        << "no speech runs: no Stop speaking";
}

TEST_F(DesktopNotificationBus, ActionsAreHeardFromTheServerAloneAndOnlyForKorvelsNotification)
{
    StartStandIn(QStringLiteral("actions"));
    DBusNotificationServer server(Bus());
    NewMailNotifier notifier(server, options_, actions_);
    notifier.NewMailArrived(TwoMessages(), 2, true);
    const uint id = uint(Calls()[0].toObject()[QStringLiteral("id")].toInt());

    // The same signal from another program on the bus.
    QDBusMessage forged = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    // The id and action key are both right; the sender alone is wrong, so nothing else can be the
    // reason it is ignored.
    forged << id << QStringLiteral("default");
    ASSERT_TRUE(Bus(QStringLiteral("other")).send(forged));
    Control(QStringLiteral("Invoke"), {id + 1, QStringLiteral("default")});
    // Sent after the forged signal and the foreign id, this real action marks the point where both
    // have gone through the bus. Once stopped_ is 1, a shown_ of 0 means that they were ignored,
    // not merely late.
    Control(QStringLiteral("Invoke"), {id, QStringLiteral("stop-speaking")});
    ASSERT_TRUE(WaitUntil([this] { return stopped_ == 1; }));
    EXPECT_EQ(shown_, 0) << "a forged signal, or another notification's action";

    Control(QStringLiteral("Invoke"), {id, QStringLiteral("default")});
    EXPECT_TRUE(WaitUntil([this] { return shown_ == 1; }));

    // Closed by the user: the next check's notification is a new one.
    Control(QStringLiteral("Dismiss"), {id});
    Control(QStringLiteral("Invoke"), {id, QStringLiteral("stop-speaking")});
    Control(QStringLiteral("Invoke"), {id, QStringLiteral("default")});
    // Ignored signals leave nothing to wait for, so events are processed for a fixed time before
    // checking that both counters are still 1.
    ProcessEventsFor(200);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(stopped_, 1);
    notifier.NewMailArrived(TwoMessages(), 2, false);
    EXPECT_EQ(Calls()[1].toObject()[QStringLiteral("replaces_id")].toInt(), 0);
}

TEST_F(DesktopNotificationBus, AServerWithoutActionsOrMarkupGetsNeither)
{
    StartStandIn(QString());
    DBusNotificationServer server(Bus());
    NewMailNotifier notifier(server, options_, actions_);
    notifier.NewMailArrived(TwoMessages(), 2, true);
    const QJsonObject call = Calls()[0].toObject();
    // The arrival was reported with the same true flag that brings Stop speaking in the other
    // test, yet without the capability not even the default action is sent.
    EXPECT_TRUE(call[QStringLiteral("actions")].toArray().isEmpty());
    // The subject goes out as typed, since a server that reads no markup would display the escaped
    // entities literally.
    EXPECT_EQ(call[QStringLiteral("body")].toString(),
              QStringLiteral("Ann Lee: <b>Lunch</b> & more\nbob@example.org: Plans"));
}

} // namespace
} // namespace korvel::test
