// The round of accounts with an IMAP account that idles, against a real
// Dovecot: a delivery is told while the interval timer is an hour away, a
// connection the server drops is made again without a dialog, sleep (from
// python-dbusmock's logind on a private system bus) closes the watching
// connection and the wake makes it again, as a network that comes back
// (NetworkManager's mock) does, and a wrong password is told once, by the
// check, with no watcher made.

#include "CheckCycleFixture.h"
#include "app/AccountRound.h"
#include "app/CheckScheduler.h"
#include "app/DesktopSession.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "tests/dialup/MockNetworkManager.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/OAuthTestServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <QLoggingCategory>
#include <QProcess>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Runs a real Dovecot and an AccountRound against each other and judges the result by the view's
// told counts and error texts and by the lines the round logs under korvel.imap. The fixture's
// SetUp starts the trace and the server, a test writes the account to KORVEL.INI and starts the
// round from it, and TearDown takes the round down before the trace. The private bus is registered
// here, during static initialisation, so that googletest sets it up before the first test;
// googletest owns the object from then on.
const auto* const kBusEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateSystemBus);

// Qt's message handler is a plain function and cannot capture the fixture, so it reaches the
// running test's list through this pointer. Null outside a test, which makes the handler keep
// nothing.
QStringList* traced = nullptr;

void KeepTrace(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    // Messages of other categories are dropped, not passed on to the previous handler, while this
    // one is installed.
    if (traced && QByteArray(context.category) == "korvel.imap")
        *traced << text;
}

// The number goes into both the subject and the Message-Id, so a test must use a new number for
// each delivery it wants to tell apart.
QByteArray Message(int n)
{
    return MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
                          QStringLiteral("Subject %1").arg(n), QStringLiteral("<%1@example.org>").arg(n),
                          QStringLiteral("Body"));
}

class IdleRound : public CheckCycleFixture {
protected:
    // In milliseconds, 3,600,000: far longer than a test waits, so a round told after the first
    // one cannot come from the interval timer.
    static constexpr int kAnHour = 60 * 60 * 1000;

    void SetUp() override
    {
        CheckCycleFixture::SetUp();
        // A skip leaves before the handler is installed, yet googletest still calls TearDown,
        // which therefore has to cope with a half-finished SetUp.
        if (!DovecotServer::HasImap())
            GTEST_SKIP() << "no dovecot-imapd";
        traced = &trace_;
        QLoggingCategory::setFilterRules(QStringLiteral("korvel.imap.debug=true"));
        previousHandler_ = qInstallMessageHandler(KeepTrace);
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        // A fatal assertion inside a called function only leaves that function; the wrapper is
        // what stops SetUp from starting Dovecot after the hook has failed.
        ASSERT_NO_FATAL_FAILURE(BeforeDovecotStarts());
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
    }
    // Called when the user exists but the server does not run yet, the last moment to change how
    // Dovecot will be started.
    virtual void BeforeDovecotStarts() { }
    void TearDown() override
    {
        // The round was built from the view, options and dial-up of the base fixture, so it goes
        // before the base is torn down, and while its last trace lines still have a list to go to.
        round_.reset();
        qInstallMessageHandler(previousHandler_);
        QLoggingCategory::setFilterRules(QString());
        // The list is a member of this fixture; the pointer would otherwise dangle once the test
        // object is gone.
        traced = nullptr;
        CheckCycleFixture::TearDown();
    }

    QString iniPath() const { return folder_.FilePath(QStringLiteral("KORVEL.INI")); }

    TAccount ImapAccount(const QString& password = QStringLiteral("secret"))
    {
        TAccount account {QStringLiteral("127.0.0.1"), QStringLiteral("alice"), password};
        account.Protocol = TMailProtocol::Imap;
        account.MailPort = dovecot_.ImapPort();
        account.MailSecurity = TPopSecurity::None;
        return account;
    }
    // Checking on, the first round told, the interval an hour.
    void StartRound(const QString& password = QStringLiteral("secret"),
                    const QStringList& folders = {QStringLiteral("INBOX")})
    {
        TAccount account = ImapAccount(password);
        account.ImapFolders = folders;
        IniFile ini(iniPath());
        ASSERT_TRUE(WriteAccountSettings(ini, account, TPasswordPlace::SettingsFile).Succeeded());
        StartRoundOfTheFile();
    }
    void StartRoundOfTheFile()
    {
        // The round gets the path of the settings file, not an account, so whatever a test wants
        // must be written there before this.
        round_ = std::make_unique<AccountRound>(view_, view_, options_, dialUp_, store_, iniPath(), folder_.Path());
        round_->OpenBrowser = [this](const QUrl& url) {
            browser_.Open(url);
            return true;
        };
        round_->Scheduler().StartCheckingButtonClick();
        round_->Scheduler().SetTimerInterval(kAnHour);
        // Either outcome ends the wait, so a test with a wrong password gets past here too; tests
        // that expect success check errorTexts themselves.
        ASSERT_TRUE(WaitUntil([&] { return !view_.toldCounts.isEmpty() || !view_.errorTexts.isEmpty(); }));
    }

    // Counts entries that contain the text, case-sensitively, unlike trace_.count(), which wants
    // the whole entry to be equal.
    int TraceCount(const QString& text) const { return int(trace_.filter(text).size()); }
    // The count runs from the start of the test, so a watcher that is made again is awaited with
    // 2, then 3. Waiting for the check to end as well keeps a following delivery from falling into
    // a check still under way.
    bool WaitForIdling(int times)
    {
        return WaitUntil([&] {
            return trace_.count(QStringLiteral("[idle INBOX ] idling")) >= times && !round_->Scheduler().Checking();
        });
    }
    // Dovecot ends alice's connections, as an administrator does.
    bool Kick()
    {
        // execute() blocks until doveadm ends and returns a negative number if it could not start
        // or crashed, so only 0 counts as done.
        return QProcess::execute(QStringLiteral("doveadm"),
                                 {QStringLiteral("-c"), dovecot_.Folder() + QStringLiteral("/dovecot.conf"),
                                  QStringLiteral("kick"), QStringLiteral("alice")})
            == 0;
    }
    // Delivers a message and waits for a round that tells one new message.
    bool DeliveryIsTold(int n)
    {
        // Taken before the delivery, since the last count alone proves nothing: after one delivery
        // it is already 1, and a second wait would end at once.
        const qsizetype told = view_.toldCounts.size();
        dovecot_.AddMessage(QStringLiteral("alice"), Message(n));
        return WaitUntil([&] { return view_.toldCounts.size() > told && view_.toldCounts.last() == 1; });
    }
    QString Report() const
    {
        return QStringLiteral("status: %1\nerrors: %2\ntrace: %3")
            .arg(view_.statusLines.join(u'|'), view_.errorTexts.join(u'|'), trace_.join(u'\n'));
    }

    DovecotServer dovecot_;
    StandInBrowser browser_;
    FakeSecretStore store_;
    std::unique_ptr<AccountRound> round_;
    // Declared after round_ and so destroyed before it, which is harmless only because TearDown
    // has already reset the round.
    QStringList trace_;
    // Stays null when SetUp skips; installing a null handler gives back Qt's default one.
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(IdleRound, ADeliveryIsToldWithoutATickAndAConnectionTheServerDropsIsMadeAgainWithoutADialog)
{
    ASSERT_NO_FATAL_FAILURE(StartRound());
    ASSERT_TRUE(WaitForIdling(1)) << Report().toStdString();
    ASSERT_TRUE(round_->Scheduler().MailCheckTimer().isActive());
    EXPECT_EQ(round_->Scheduler().MailCheckTimer().interval(), kAnHour);

    EXPECT_TRUE(DeliveryIsTold(1)) << Report().toStdString();
    EXPECT_TRUE(DeliveryIsTold(2)) << Report().toStdString();

    // Dovecot drops the connection; the watcher waits and connects again.
    ASSERT_TRUE(Kick());
    ASSERT_TRUE(WaitForIdling(2)) << Report().toStdString();
    EXPECT_TRUE(DeliveryIsTold(3)) << Report().toStdString();
    // The watcher has idled twice by now, but the status line announcing it may appear only once.
    EXPECT_EQ(view_.everyStatusLine.filter(QStringLiteral("waits for new mail in INBOX")).size(), 1)
        << Report().toStdString();
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << Report().toStdString();
    // Neither the drop nor the new connection may have replaced the hour with a shorter interval.
    EXPECT_EQ(round_->Scheduler().MailCheckTimer().interval(), kAnHour);
}

TEST_F(IdleRound, SleepClosesTheWatcherAndTheWakeOrTheNetworksReturnMakesItAgainAtOnce)
{
    MockNetworkManager networkManager;
    MockLogind logind;
    // Both mocks are on the bus, and the network reads as connected, before DesktopSession is
    // made.
    ASSERT_NO_FATAL_FAILURE(networkManager.Start());
    ASSERT_NO_FATAL_FAILURE(logind.Start());
    networkManager.SetGlobalState(70); // connected
    ASSERT_NO_FATAL_FAILURE(StartRound());
    // Local to the test, so it is gone before TearDown resets the round whose scheduler it was
    // given.
    DesktopSession session(round_->Scheduler(), [] {});
    ASSERT_TRUE(WaitForIdling(1)) << Report().toStdString();

    logind.EmitPrepareForSleep(true);
    ASSERT_TRUE(WaitUntil([&] { return session.Follower().Sleeping(); }));
    // Checked without a further wait: the watcher must already have stopped by the time the
    // follower reports sleep.
    EXPECT_EQ(TraceCount(QStringLiteral("] stopped")), 1) << Report().toStdString();
    // Mail that comes during the sleep is told by the first check after it.
    dovecot_.AddMessage(QStringLiteral("alice"), Message(1));
    const qsizetype told = view_.toldCounts.size();
    logind.EmitPrepareForSleep(false);
    ASSERT_TRUE(WaitUntil([&] { return view_.toldCounts.size() > told; })) << Report().toStdString();
    EXPECT_EQ(view_.toldCounts.last(), 1);
    ASSERT_TRUE(WaitForIdling(2)) << Report().toStdString();
    EXPECT_TRUE(DeliveryIsTold(2)) << Report().toStdString();

    // The network goes and comes back: the connection is made afresh.
    networkManager.SetGlobalState(20); // disconnected
    networkManager.SetGlobalState(70);
    // Third in all: the first start, the wake, and now the network's return.
    ASSERT_TRUE(WaitForIdling(3)) << Report().toStdString();
    EXPECT_TRUE(DeliveryIsTold(3)) << Report().toStdString();

    round_->Scheduler().StopCheckingButtonClick();
    const int connects = TraceCount(QStringLiteral("connecting to"));
    dovecot_.AddMessage(QStringLiteral("alice"), Message(4));
    // Gives a leftover watcher time to notice the message and connect; the count taken after Stop
    // must not move.
    ProcessEventsFor(500);
    EXPECT_EQ(TraceCount(QStringLiteral("connecting to")), connects) << "a watcher left running after Stop";
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << Report().toStdString();
}

TEST_F(IdleRound, FoldersPastTheLimitAreLeftToTheChecks)
{
    // INBOX again, as IMAP spells it in any case: one watcher for both.
    QStringList folders {QStringLiteral("INBOX"), QStringLiteral("inbox")};
    // With a limit of 3, say, the list is INBOX, inbox, Folder1, Folder2 and Folder3: INBOX and
    // the first two folders take the three watchers, and Folder3 is left over.
    for (int n = 1; n <= AccountRound::kMaxIdleWatchers; ++n) {
        folders << QStringLiteral("Folder%1").arg(n);
        ASSERT_EQ(QProcess::execute(QStringLiteral("doveadm"),
                                    {QStringLiteral("-c"), dovecot_.Folder() + QStringLiteral("/dovecot.conf"),
                                     QStringLiteral("mailbox"), QStringLiteral("create"), QStringLiteral("-u"),
                                     QStringLiteral("alice"), folders.last()}),
                  0);
    }
    ASSERT_NO_FATAL_FAILURE(StartRound(QStringLiteral("secret"), folders));
    ASSERT_TRUE(WaitForIdling(1)) << Report().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return TraceCount(QStringLiteral("] idling")) == AccountRound::kMaxIdleWatchers; }))
        << Report().toStdString();
    // The limit has been reached here; the extra time lets a watcher beyond it show itself.
    ProcessEventsFor(500);
    EXPECT_EQ(TraceCount(QStringLiteral("connecting to")), AccountRound::kMaxIdleWatchers) << Report().toStdString();
    const QString lastWatched = QStringLiteral("Folder%1").arg(AccountRound::kMaxIdleWatchers - 1);
    const QString pastTheLimit = QStringLiteral("Folder%1").arg(AccountRound::kMaxIdleWatchers);
    EXPECT_EQ(trace_.count(QStringLiteral("[idle %1 ] idling").arg(lastWatched)), 1) << Report().toStdString();
    // Without the closing bracket this catches whatever such a watcher might log, not just idling.
    // The folder has the highest number, so no other folder's name begins with its name.
    EXPECT_EQ(TraceCount(QStringLiteral("[idle ") + pastTheLimit), 0) << Report().toStdString();
    EXPECT_EQ(TraceCount(QStringLiteral("[idle inbox")), 0) << Report().toStdString();
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << Report().toStdString();
}

TEST_F(IdleRound, AWrongPasswordIsToldOnceByTheCheckAndNoWatcherIsMade)
{
    // Set before the round starts, because the first check already brings the error.
    view_.continueChecking = true;
    ASSERT_NO_FATAL_FAILURE(StartRound(QStringLiteral("wrong")));
    EXPECT_EQ(view_.errorTexts.size(), 1) << Report().toStdString();
    // Time for a second error or a late watcher to turn up before both are ruled out.
    ProcessEventsFor(500);
    EXPECT_EQ(view_.errorTexts.size(), 1) << Report().toStdString();
    EXPECT_EQ(TraceCount(QStringLiteral("[idle")), 0) << Report().toStdString();
}

const QString kClientId = QStringLiteral("korvel-test-client");

class IdleRoundOAuth : public IdleRound {
protected:
    void BeforeDovecotStarts() override
    {
        // The provider has to run first, as Dovecot is given its introspection address before
        // starting.
        ASSERT_TRUE(provider_.Start()) << provider_.ErrorText().toStdString();
        dovecot_.UseOAuth2(provider_.Url(QStringLiteral("/introspect")));
    }
    // Counts what Dovecot itself logged, so the number does not depend on the client's own trace.
    int Logins() const { return int(dovecot_.Log().count("Login: user=<alice>, method=XOAUTH2")); }

    OAuthTestServer provider_ {kClientId, QStringLiteral("alice")};
};

// The watcher signs in with the token the check's sign-in holds.
TEST_F(IdleRoundOAuth, TheWatcherSignsInWithTheSignInsFreshToken)
{
    TAccount account = ImapAccount(QString());
    account.SignIn = TSignIn::OAuth2;
    account.OAuth = TOAuthSettings {provider_.Url(QStringLiteral("/authorize")), provider_.Url(QStringLiteral("/token")),
                                    QStringLiteral("mail"), kClientId, QString()};
    IniFile ini(iniPath());
    ASSERT_TRUE(WriteAccountSettings(ini, account, TPasswordPlace::Keyring).Succeeded());
    ASSERT_NO_FATAL_FAILURE(StartRoundOfTheFile());
    ASSERT_TRUE(WaitForIdling(1)) << Report().toStdString();
    EXPECT_EQ(Logins(), 2) << "the check's and the watcher's: " << dovecot_.Log().toStdString();
    // Two logins but one visit to the browser: the watcher did not start a sign-in of its own.
    EXPECT_EQ(browser_.Opened(), 1);
    EXPECT_EQ(provider_.Count(QStringLiteral("refresh_grants")), 0) << "no token asked for the watcher alone";
    EXPECT_TRUE(DeliveryIsTold(1)) << Report().toStdString();
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << Report().toStdString();
}

} // namespace
} // namespace korvel::test
