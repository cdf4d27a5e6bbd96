// The tray icon for real: the program's main window on an X server whose
// notification area speaks StatusNotifierItem over a private session bus
// (a stand-in watcher in python3-dbus), checking a real Dovecot. The test
// reads the item as a panel would and clicks it as a panel does.

#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/MainForm.h"
#include "notify/QtTrayShell.h"
#include "notify/TrayIcon.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/app/MainFormFixture.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Reads the program's tray item back over D-Bus and works it from there, so tip, picture and menu
// are judged by what a panel would receive. The free functions make one bus call and take its
// nested reply apart; the fixture wraps them for a given item and keeps one watcher process for
// the whole suite, with a mail server and a window for each test. A test starts checking, takes
// the item's service name from the watcher's list and hands that name to each later read or click.
// Changes arrive through the event loop, so they are waited for rather than read at once.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// One call on the session bus, waited for with the event loop turning: the
// item answers from this very thread.
QDBusMessage Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
    // A time-out is recorded as a failure but does not end the test, since ASSERT cannot be used
    // in a function that returns a value. The reply of an unfinished call is then an invalid
    // message, which Property() does not take for an answer.
    EXPECT_TRUE(WaitUntil([&pending] { return pending.isFinished(); }));
    return pending.reply();
}

// Asks through the standard Properties interface. An error reply becomes an invalid QVariant,
// which RegisteredItems() turns into an empty list, so a wait on that list simply goes on.
QVariant Property(const QString& service, const QString& path, const QString& interface, const QString& name)
{
    const QDBusMessage reply = Call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), { interface, name });
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    // Get wraps its value in a variant, taken off here. Arrays and structures come out still
    // packed as a QDBusArgument, for the readers below to open.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// IconPixmap, and the pixmaps of ToolTip: a(iiay).
QList<QByteArray> ReadPixmaps(const QDBusArgument& argument)
{
    QList<QByteArray> pixmaps;
    // A QDBusArgument is read like a cursor: each step moves it on, const or not, so the reads
    // have to follow the signature exactly.
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        // Size and bytes go into one string, so whole pictures can be compared with == alone. A
        // pixmap 2 wide and 1 high starts with "2x1:".
        pixmaps << QByteArray::number(width) + 'x' + QByteArray::number(height) + ':' + bytes;
    }
    argument.endArray();
    return pixmaps;
}

// ToolTip is (s a(iiay) s s): icon name, pixmaps, title, text. The tip is the title.
QString ToolTipTitle(const QVariant& toolTip)
{
    const QDBusArgument argument = toolTip.value<QDBusArgument>();
    QString iconName;
    QString title;
    QString text;
    argument.beginStructure();
    argument >> iconName;
    // The result is dropped, but the call is needed: the pixmaps lie between icon name and title
    // and have to be read past to reach the title.
    ReadPixmaps(argument);
    argument >> title >> text;
    argument.endStructure();
    return title;
}

struct MenuEntry {
    int id = 0;
    QString label;
    bool separator = false;
    bool visible = true;
};

// com.canonical.dbusmenu's layout (u (i a{sv} av)): the top level's children.
QList<MenuEntry> ReadMenu(const QDBusMessage& layoutReply)
{
    QList<MenuEntry> entries;
    // Argument 0 is the layout's revision number; the tree itself is argument 1.
    const QDBusArgument root = layoutReply.arguments().value(1).value<QDBusArgument>();
    int rootId = 0;
    QVariantMap rootProperties;
    root.beginStructure();
    root >> rootId >> rootProperties;
    root.beginArray();
    while (!root.atEnd()) {
        // Children arrive as variants, so each is unwrapped into an argument of its own before its
        // structure can be opened.
        QDBusVariant child;
        root >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        MenuEntry entry;
        QVariantMap properties;
        item.beginStructure();
        item >> entry.id >> properties;
        item.beginArray();
        // Entries of a submenu are read past and dropped, as only the top level is reported.
        while (!item.atEnd()) {
            QDBusVariant grandChild;
            item >> grandChild;
        }
        item.endArray();
        item.endStructure();
        entry.label = properties.value(QStringLiteral("label")).toString();
        entry.separator = properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
        // The protocol lets a property be left out while it has its default, and for this one that
        // is true. Without the fallback, a missing value would read as hidden.
        entry.visible = properties.value(QStringLiteral("visible"), true).toBool();
        entries << entry;
    }
    root.endArray();
    root.endStructure();
    return entries;
}

class TrayStatusNotifier : public MainFormFixture {
protected:
    // The watcher must answer before the program's first tray icon exists:
    // that is when Qt settles between StatusNotifierItem and XEmbed.
    static void SetUpTestSuite()
    {
        watcher_ = new QProcess;
        // Passes the script's output through to the test's own, where a failure to start can be
        // read.
        watcher_->setProcessChannelMode(QProcess::ForwardedChannels);
        watcher_->start(QStringLiteral("/usr/bin/python3"),
                        { qEnvironmentVariable("KORVEL_SOURCE_DIR")
                          + QStringLiteral("/tests/notify/status_notifier_watcher.py") });
        // start() returns before the script owns its bus name. The result is not looked at here
        // because SetUp() asserts the name for each test.
        WaitUntil([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value(); });
    }
    static void TearDownTestSuite()
    {
        watcher_->kill();
        // Lets the killed process end before its QProcess is deleted.
        watcher_->waitForFinished();
        delete watcher_;
    }

    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value())
            << "no stand-in watcher on the session bus";
        // The pictures ship beside the executable; here the program folder is the test's.
        const QDir shipped(qEnvironmentVariable("KORVEL_BIN_DIR"));
        // QFile::copy() does not overwrite, so this also relies on a program folder that has none
        // of these pictures yet.
        for (const QString& name : shipped.entryList({ QStringLiteral("*.png") }))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), folder_.FilePath(name)));

        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
        IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
        ASSERT_TRUE(WriteAccountSettings(
            ini, TAccount { QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret") }).Succeeded());
        // False would choose dial-up, as the docking test in TrayMainFormTest does; these tests
        // need the check to reach the server over the network.
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, QStringLiteral("ConnectOverALAN"), true));

        form_ = Start();
        form_->show();
        ASSERT_TRUE(form_->isVisible());
    }

    QStringList RegisteredItems() const
    {
        return Property(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                        QStringLiteral("RegisteredStatusNotifierItems"))
            .toStringList();
    }
    // The item's service, once it has registered.
    QString WaitForItem() const
    {
        // value(0) gives an empty string while the list is empty. After a time-out the expectation
        // has failed and the caller gets that empty name back.
        QString item;
        EXPECT_TRUE(WaitUntil([&] {
            item = RegisteredItems().value(0);
            return !item.isEmpty();
        }));
        return item;
    }
    QVariant ItemProperty(const QString& item, const char* name) const
    {
        return Property(item, kItemPath, kItemInterface, QString::fromLatin1(name));
    }
    QString Tip(const QString& item) const { return ToolTipTitle(ItemProperty(item, "ToolTip")); }
    QList<QByteArray> Picture(const QString& item) const
    {
        return ReadPixmaps(ItemProperty(item, "IconPixmap").value<QDBusArgument>());
    }
    QList<MenuEntry> Menu(const QString& item) const
    {
        // The item names the object path of its menu in a property, so the path is asked for and
        // not assumed.
        const QString path = ItemProperty(item, "Menu").value<QDBusObjectPath>().path();
        // Parent 0 is the root, depth -1 asks for all levels, and the empty list asks for all
        // properties.
        return ReadMenu(Call(item, path, kMenuInterface, QStringLiteral("GetLayout"),
                             { 0, -1, QStringList() }));
    }
    void ClickMenu(const QString& item, const QString& label) const
    {
        const QString path = ItemProperty(item, "Menu").value<QDBusObjectPath>().path();
        for (const MenuEntry& entry : Menu(item)) {
            if (entry.label == label) {
                // The protocol addresses an entry by its id, so the label is looked up in a
                // freshly read layout first. The last two arguments are the event's data, unused
                // here, and a timestamp, which has to be unsigned to match the method's signature.
                Call(item, path, kMenuInterface, QStringLiteral("Event"),
                     { entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << label.toStdString();
    }
    void WaitForCheckEnd()
    {
        // Checking() alone would not do, as it is also false before a check has begun. The retry
        // line in the memo shows that one has run to its end.
        EXPECT_TRUE(WaitUntil([this] {
            return !form_->Scheduler().Checking()
                && form_->ConnectionMessageMemo->toPlainText().contains(QStringLiteral("Will retry after "));
        })) << form_->ConnectionMessageMemo->toPlainText().toStdString();
        // Otherwise the next call would find this check's retry line and return too early.
        form_->ConnectionMessageMemo->clear();
    }

    static QProcess* watcher_;
    DovecotServer dovecot_;
    // Declared after the server, so the window is destroyed first and the server object outlives
    // it.
    std::unique_ptr<TMainForm> form_;
};

QProcess* TrayStatusNotifier::watcher_ = nullptr;

TEST_F(TrayStatusNotifier, TheItemShowsWhatTheLastCheckFoundAndGoesWithStopChecking)
{
    form_->StartCheckingButtonClick();
    const QString item = WaitForItem();
    ASSERT_FALSE(item.isEmpty());
    WaitForCheckEnd();
    EXPECT_EQ(Tip(item), QStringLiteral("You have no new messages in your mail box."));
    EXPECT_EQ(ItemProperty(item, "Status").toString(), QStringLiteral("Active"));
    // Kept as the yardstick: later pictures are only compared with this one, so the test needs no
    // knowledge of the pixels themselves.
    const QList<QByteArray> noMail = Picture(item);
    EXPECT_FALSE(noMail.isEmpty());

    dovecot_.AddMessage(QStringLiteral("alice"),
                        MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
                                       QStringLiteral("Hello"), QStringLiteral("<1@example.org>"),
                                       QStringLiteral("Body")));
    // The timer's handler is called directly, in place of waiting out the interval between checks.
    form_->Scheduler().MailCheckTimerTimer();
    WaitForCheckEnd();
    EXPECT_EQ(Tip(item), QStringLiteral("You have 1 new message"));
    const QList<QByteArray> mailWaiting = Picture(item);
    EXPECT_FALSE(mailWaiting.isEmpty());
    EXPECT_NE(mailWaiting, noMail);

    form_->Scheduler().MailCheckTimerTimer();
    WaitForCheckEnd();
    EXPECT_EQ(Tip(item), QStringLiteral("You have no new messages in your mail box."))
        << "the message is still there, but no longer new";
    EXPECT_EQ(Picture(item), noMail) << "the picture says what the tip says";

    form_->StopCheckingButtonClick();
    EXPECT_TRUE(WaitUntil([this] { return RegisteredItems().isEmpty(); })) << "the item left the bus";
    EXPECT_FALSE(form_->Tray().TrayIconShown());
}

TEST_F(TrayStatusNotifier, ActivateAsksForTheSummaryAndContextMenuOpensTheMenuAtTheCursor)
{
    form_->StartCheckingButtonClick();
    const QString item = WaitForItem();
    WaitForCheckEnd();
    int summaries = 0;
    QObject::connect(&form_->Tray(), &TrayIcon::SummaryRequested, [&summaries] { ++summaries; });

    // The two numbers are the screen position of the click, which the interface asks for. The
    // summary follows only after the double-click time, hence the wait.
    Call(item, kItemPath, kItemInterface, QStringLiteral("Activate"), { 10, 10 });
    EXPECT_TRUE(WaitUntil([&summaries] { return summaries == 1; }));

    // The middle button's report is no click Korvel answers.
    Call(item, kItemPath, kItemInterface, QStringLiteral("SecondaryActivate"), { 10, 10 });
    // Twice the double-click time is enough for a single click started by mistake to run out and
    // be counted.
    ProcessEventsFor(2 * QApplication::doubleClickInterval());
    EXPECT_EQ(summaries, 1);
    EXPECT_FALSE(form_->Tray().SingleClickTimer().isActive());

    Call(item, kItemPath, kItemInterface, QStringLiteral("ContextMenu"), { 10, 10 });
    EXPECT_TRUE(WaitUntil([this] { return form_->RightClickMenu()->isVisible(); }));
    form_->RightClickMenu()->hide();
}

TEST_F(TrayStatusNotifier, TheExportedMenuHasItsItemsInOrderAndShowKorvelWhileDocked)
{
    // The docking setting has to be in the INI file before a window starts, so the one from
    // SetUp() is closed and a second one made. Start() runs while the closed window still exists;
    // the assignment then destroys it.
    form_->close();
    ASSERT_TRUE(IniFile(folder_.FilePath(QStringLiteral("KORVEL.INI")))
                    .WriteBool(kSettingsSection, keys::DockToTheTaskBarAfterStartsCkeckingMail, true));
    form_ = Start();
    form_->show();
    form_->StartCheckingButtonClick();
    const QString item = WaitForItem();
    EXPECT_TRUE(form_->isHidden()) << "docked while checking";

    QStringList shown;
    // Hidden entries are exported as well, so they are filtered out before the order is compared.
    for (const MenuEntry& entry : Menu(item)) {
        if (entry.visible)
            shown << (entry.separator ? QStringLiteral("-") : entry.label);
    }
    // The exported labels mark the shortcut letter with an underscore where the actions use an
    // ampersand: "E&xit" becomes "E_xit". The restore entry leads the list because the window is
    // docked.
    EXPECT_EQ(shown,
              (QStringList { QStringLiteral("_Show Korvel"), QStringLiteral("_Configuration"),
                             QStringLiteral("Change _SpeakMode"), QStringLiteral("Speak Message Summary"),
                             QStringLiteral("S_top Speaking"), QStringLiteral("-"), QStringLiteral("_Help"),
                             QStringLiteral("_About"), QStringLiteral("-"), QStringLiteral("E_xit") }));

    ClickMenu(item, QStringLiteral("_Show Korvel"));
    EXPECT_TRUE(WaitUntil([this] { return form_->isVisible(); }));
    // The layout is read anew on each turn, as the change may reach the bus later than the window
    // reaches the screen. The entry has to be present and hidden; if it is missing, the wait goes
    // on and fails.
    EXPECT_TRUE(WaitUntil([&] {
        for (const MenuEntry& entry : Menu(item)) {
            if (entry.label == QStringLiteral("_Show Korvel"))
                return !entry.visible;
        }
        return false;
    })) << "the item goes once the windows are back";

    ClickMenu(item, QStringLiteral("E_xit"));
    EXPECT_TRUE(WaitUntil([this] { return !form_->isVisible(); }));
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("KORVEL.LOG")).contains("Bye Bye from KORVEL"))
        << "Exit ran the close sequence";
    // Leaving the program takes the icon away too, seen here as an empty list at the watcher.
    EXPECT_TRUE(WaitUntil([this] { return RegisteredItems().isEmpty(); }));
}

TEST_F(TrayStatusNotifier, AFailedCheckStoppedByTheUserLeavesTheNotCheckingPicture)
{
    form_->StartCheckingButtonClick();
    const QString item = WaitForItem();
    WaitForCheckEnd();
    const QList<QByteArray> noMail = Picture(item);

    dovecot_.Stop();
    // Set up before the check that will fail, because the error dialog is modal and has to be
    // answered while it is open. The button is found by its exact label.
    ModalDriver stop([](QWidget* modal) {
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Stop Checking"))
                button->click();
        }
    });
    form_->Scheduler().MailCheckTimerTimer();
    // First the dialog must have been answered, then the scheduler must have taken the answer as a
    // stop; only after that is the new picture due.
    ASSERT_TRUE(WaitUntil([&stop] { return stop.Ran(); }));
    ASSERT_TRUE(WaitUntil([this] { return form_->Scheduler().StoppedByError(); }));

    // Removed and added anew: the item may come back under a new name.
    QString notChecking;
    // The name is looked up again on each turn, and the tip is asked for only once there is a
    // name, so no call goes to an empty service.
    EXPECT_TRUE(WaitUntil([&] {
        notChecking = RegisteredItems().value(0);
        return !notChecking.isEmpty() && Tip(notChecking) == QStringLiteral("Korvel is not checking mail");
    }));
    EXPECT_NE(Picture(notChecking), noMail);
    EXPECT_TRUE(form_->Tray().TrayIconShown());
}

} // namespace
} // namespace korvel::test
