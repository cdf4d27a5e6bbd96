// New mail as a desktop notification for real: the program's main window on
// an X server with dunst answering on a private session bus, checking a
// real Dovecot. dunst is read and clicked with dunstctl, as a user's keys
// would: `dunstctl history` lists only notifications that were closed.

#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/MainForm.h"
#include "config/SettingsForm.h"
#include "notify/BaloonForm.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/app/MainFormFixture.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QProcess>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Runs the real main window, a dunst process and a Dovecot server together and judges new-mail
// notifications by what dunst itself reports. The fixture brings up dunst, then the mail server,
// then the saved settings, and finishes a first check on an empty mailbox before a test body runs.
// A test adds mail, runs Check() and asks dunstctl how many notifications are displayed; to read
// their texts it first closes them with close-all and then parses the history. Both processes and
// the window live for one test, and TearDown takes them apart in reverse order of need.
const QString kService = QStringLiteral("org.freedesktop.Notifications");

// Failures are EXPECTs because ASSERT needs a function returning void. A failed run is therefore
// reported here, and the caller carries on with whatever was printed: empty output becomes 0 in
// Displayed() and an empty list in History().
QByteArray Dunstctl(const QStringList& arguments)
{
    QProcess dunstctl;
    dunstctl.start(QStringLiteral("dunstctl"), arguments);
    EXPECT_TRUE(dunstctl.waitForFinished()) << arguments.join(u' ').toStdString();
    EXPECT_EQ(dunstctl.exitCode(), 0) << arguments.join(u' ').toStdString();
    return dunstctl.readAllStandardOutput();
}

// Output that is no number also converts to 0, so a test expecting 0 relies on the exit code check
// in Dunstctl() to tell "none" from a failed run.
int Displayed() { return Dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed().toInt(); }

struct Closed {
    QString summary;
    QString body;
};

// The closed notifications, newest first.
QList<Closed> History()
{
    QList<Closed> history;
    // The reply has the form {"data": [[{...}, {...}]]}: the notifications sit in the first
    // element of the outer array. Missing keys or broken JSON give empty values at each step,
    // hence an empty history instead of a crash.
    const QJsonObject reply = QJsonDocument::fromJson(Dunstctl({QStringLiteral("history")})).object();
    for (const QJsonValue& entry : reply[QStringLiteral("data")].toArray().at(0).toArray()) {
        const QJsonObject fields = entry.toObject();
        // Each field is wrapped in an object of its own, as in "summary": {"data": "Plans"}, so
        // the text lies one level further down.
        const auto text = [&fields](const char* name) {
            return fields[QLatin1String(name)].toObject()[QStringLiteral("data")].toString();
        };
        history << Closed {text("summary"), text("body")};
    }
    return history;
}

// Asks the bus whether the name has an owner. Such a question does not start a service, so polling
// it in TearDown cannot bring dunst back.
bool ServerOnTheBus() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); }

class DesktopNotificationDunst : public MainFormFixture {
protected:
    // A dunst of each test's own, so each starts with an empty history.
    void SetUp() override
    {
        MainFormFixture::SetUp();
        dunst_.setProcessChannelMode(QProcess::ForwardedChannels);
        dunst_.start(QStringLiteral("dunst"), QStringList {});
        // The name must be owned before the window exists, so that dunst is the one answering when
        // the first check ends. A fatal failure here skips the test body, but TearDown still runs;
        // form_ is then null, which reset() accepts.
        ASSERT_TRUE(WaitUntil(ServerOnTheBus)) << "dunst is not on the session bus";

        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
        IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
        // Account and options are written before Start() creates the window below.
        ASSERT_TRUE(WriteAccountSettings(
            ini, TAccount {QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret")}).Succeeded());
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, keys::ConnectOverALAN, true));
        // Only the notification opens the Messages window here.
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, keys::DisplayMessageSummary, false));

        form_ = Start();
        form_->show();
        // This first check meets an empty mailbox. Waiting it out means that mail added by a test
        // is new to the following check and that no check is still running when Check() is called.
        form_->StartCheckingButtonClick();
        WaitForCheckEnd();
    }

    void TearDown() override
    {
        // The window first: a question to the bus after dunst has gone would start another one.
        form_.reset();
        dunst_.terminate();
        dunst_.waitForFinished();
        // Without this wait the next test's SetUp could find the old dunst's name still on the bus
        // and go on before its own dunst is there.
        EXPECT_TRUE(WaitUntil([] { return !ServerOnTheBus(); }));
        MainFormFixture::TearDown();
    }

    void AddMail(const QString& from, const QString& subject)
    {
        dovecot_.AddMessage(QStringLiteral("alice"),
                            MakeRawMessage(from, QStringLiteral("alice@example.org"), subject,
                                           QStringLiteral("<%1@example.org>").arg(++sent_), QStringLiteral("Body")));
    }
    // Calls the timer's handler directly instead of waiting for the retry interval to pass.
    void Check()
    {
        form_->Scheduler().MailCheckTimerTimer();
        WaitForCheckEnd();
    }
    void WaitForCheckEnd()
    {
        // Checking() alone is not enough, since it is also false before a check has begun; the
        // retry line in the log shows that one has ended. On a timeout the log so far is printed.
        EXPECT_TRUE(WaitUntil([this] {
            return !form_->Scheduler().Checking()
                && form_->ConnectionMessageMemo->toPlainText().contains(QStringLiteral("Will retry after "));
        })) << form_->ConnectionMessageMemo->toPlainText().toStdString();
        // Emptied so that the next wait needs a fresh retry line and is not met by this one.
        form_->ConnectionMessageMemo->clear();
    }

    QProcess dunst_;
    DovecotServer dovecot_;
    std::unique_ptr<TMainForm> form_;
    int sent_ = 0;
};

TEST_F(DesktopNotificationDunst, OneNotificationPerCheckThatTheNextCheckReplaces)
{
    EXPECT_EQ(Displayed(), 0) << "a check without new mail shows nothing";

    AddMail(QStringLiteral("Ann Lee <ann@example.org>"), QStringLiteral("<b>Sale</b> & more"));
    AddMail(QStringLiteral("bob@example.org"), QStringLiteral("Plans"));
    Check();
    EXPECT_EQ(Displayed(), 1);
    Dunstctl({QStringLiteral("close-all")});
    QList<Closed> history = History();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].summary, QStringLiteral("2 new messages"));
    // Sorted because the order of the two messages in the body is not what is tested here.
    QStringList lines = history[0].body.split(u'\n');
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList {QStringLiteral("Ann Lee: &lt;b&gt;Sale&lt;/b&gt; &amp; more"),
                            QStringLiteral("bob@example.org: Plans")}))
        << "markup in a subject arrives escaped";

    AddMail(QStringLiteral("Cy <cy@example.org>"), QStringLiteral("First"));
    Check();
    AddMail(QStringLiteral("Di <di@example.org>"), QStringLiteral("Second"));
    Check();
    // Had the notification for "First" stayed up beside the one for "Second", the count would be
    // 2.
    EXPECT_EQ(Displayed(), 1) << "the second check's notification took the place of the first";
    Dunstctl({QStringLiteral("close-all")});
    history = History();
    // One entry is "2 new messages", closed above, and the other is "Di". The replaced
    // notification for "First" was not closed, so it is not expected as a third.
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].summary, QStringLiteral("Di"));
    EXPECT_EQ(history[0].body, QStringLiteral("Di: Second"));
}

TEST_F(DesktopNotificationDunst, ShowOpensTheMessagesWindow)
{
    AddMail(QStringLiteral("Ann Lee <ann@example.org>"), QStringLiteral("Lunch"));
    Check();
    ASSERT_EQ(Displayed(), 1);
    // SetUp turned the message summary off, so a window that is visible later was opened by the
    // action.
    EXPECT_FALSE(form_->BaloonForm().isVisible());

    // Without further arguments dunstctl invokes the default action of the topmost notification.
    Dunstctl({QStringLiteral("action")});
    // The action comes back over the bus to this process, so the window may appear a little later.
    EXPECT_TRUE(WaitUntil([this] { return form_->BaloonForm().isVisible(); }));
    EXPECT_EQ(form_->BaloonForm().windowTitle(), QStringLiteral("One Message :"));
}

TEST_F(DesktopNotificationDunst, TheOptionOffShowsNothing)
{
    // Switched off in the settings dialog and saved with OK, answering its
    // question (checking is on) with OK.
    TSettingsForm& settings = form_->SettingsForm();
    settings.show();
    settings.findChild<QCheckBox*>(QStringLiteral("DisplayDesktopNotificationCheckBox"))->setChecked(false);
    // Has to exist before OKButtonClick(), because the question is modal and the click does not
    // return until it is answered.
    ModalDriver answer([](QWidget* question) {
        static_cast<QMessageBox*>(question)->button(QMessageBox::Ok)->click();
    });
    settings.OKButtonClick();
    // Proves that the question really came up; the hidden dialog then shows that the settings were
    // accepted.
    ASSERT_TRUE(answer.Ran());
    ASSERT_FALSE(settings.isVisible());
    AddMail(QStringLiteral("Ann Lee <ann@example.org>"), QStringLiteral("Lunch"));
    Check();
    EXPECT_EQ(Displayed(), 0);
    // A count of 0 would also fit a notification that had come and already expired. The empty
    // history rules that out.
    Dunstctl({QStringLiteral("close-all")});
    EXPECT_TRUE(History().isEmpty());
}

} // namespace
} // namespace korvel::test
