// Three accounts of one Dovecot in a round, the middle one signing in with
// OAuth2: its sign-in never holds the other two. A provider that takes the
// token request and never answers leaves alice and carol checked at every
// round while the pane says that work waits; Stop ends the wait and hangs
// up on the provider. A token the server refuses is refreshed once in each
// check, at every round, not once for good.

#include "CheckCycleFixture.h"
#include "app/AccountRound.h"
#include "app/CheckScheduler.h"
#include "keyring/AccountPassword.h"
#include "oauth/OAuthSignIn.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/OAuthTestServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <utility>

namespace korvel::test {
namespace {

const QString kClientId = QStringLiteral("korvel-test-client");

QByteArray Message(int n)
{
    return MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("someone@example.org"),
                          QStringLiteral("Subject %1").arg(n), QStringLiteral("<%1@example.org>").arg(n),
                          QStringLiteral("Body"));
}

// A provider that takes every request and never answers.
class SilentProvider {
public:
    SilentProvider()
    {
        listener_.listen(QHostAddress::LocalHost);
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = listener_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                held_.append(socket);
            }
        });
    }
    QString Url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(listener_.serverPort()).arg(path);
    }
    // Requests it holds open now.
    int Held() const
    {
        int open = 0;
        for (const QPointer<QTcpSocket>& socket : held_)
            open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }
    int Taken() const { return int(held_.size()); }

private:
    QTcpServer listener_;
    QList<QPointer<QTcpSocket>> held_;
};

class RoundSignIn : public CheckCycleFixture {
protected:
    void SetUp() override
    {
        CheckCycleFixture::SetUp();
        ASSERT_TRUE(provider_.Start()) << provider_.ErrorText().toStdString();
        dovecot_.UseOAuth2(provider_.Url(QStringLiteral("/introspect")));
        for (const QString& user : {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")})
            ASSERT_TRUE(dovecot_.AddUser(user, QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
        dovecot_.AddMessage(QStringLiteral("alice"), Message(1));
        dovecot_.AddMessage(QStringLiteral("bob"), Message(2));
        dovecot_.AddMessage(QStringLiteral("carol"), Message(3));
    }
    void TearDown() override
    {
        round_.reset();
        CheckCycleFixture::TearDown();
    }

    QString iniPath() const { return folder_.FilePath(QStringLiteral("KORVEL.INI")); }

    // alice and carol with their passwords; between them "work", bob
    // signing in at these addresses, with a refresh token kept when given.
    void startRound(const QString& authorizationUrl, const QString& tokenUrl, const QString& refreshToken = {},
                    TPasswordPlace carolsPlace = TPasswordPlace::SettingsFile)
    {
        IniFile ini(iniPath());
        account_.MailPort = 110;
        ASSERT_TRUE(WriteAccountSettings(ini, account_, TPasswordPlace::SettingsFile).Succeeded());
        TAccount bob {QStringLiteral("127.0.0.1"), QStringLiteral("bob"), QString()};
        bob.MailPort = 110;
        bob.Name = QStringLiteral("work");
        bob.SignIn = TSignIn::OAuth2;
        bob.OAuth = TOAuthSettings {authorizationUrl, tokenUrl, QStringLiteral("mail"), kClientId, QString()};
        ASSERT_TRUE(WriteAccountSettings(ini, bob, TPasswordPlace::Keyring, AccountSection(2)).Succeeded());
        if (!refreshToken.isEmpty())
            store_.Entries.insert(KeyringEntryName(RefreshTokenKey(bob)), refreshToken);
        TAccount carol {QStringLiteral("127.0.0.1"), QStringLiteral("carol"), QStringLiteral("secret")};
        carol.MailPort = 110;
        ASSERT_TRUE(WriteAccountSettings(ini, carol, carolsPlace, AccountSection(3)).Succeeded());
        if (carolsPlace == TPasswordPlace::Keyring)
            store_.Entries.insert(KeyringEntryName(PasswordKey(carol)), carol.MailPassword);

        round_ = std::make_unique<AccountRound>(view_, view_, options_, dialUp_, store_, iniPath(), folder_.Path());
        round_->OpenBrowser = [this](const QUrl& url) {
            browser_.Open(url);
            return true;
        };
        ASSERT_EQ(round_->Count(), 3);
        first_ = &round_->CycleAt(0);
        first_->SetClock([] { return kNow; });
    }

    // Waits for the next round to be told.
    void waitForRound(int told)
    {
        ASSERT_TRUE(WaitUntil([&] { return int(view_.toldCounts.size()) > told; })) << view_.statusLines.join(u'|').toStdString();
    }

    int bobsLogins() const { return int(dovecot_.Log().count("Login: user=<bob>, method=XOAUTH2")); }

    DovecotServer dovecot_;
    OAuthTestServer provider_ {kClientId, QStringLiteral("bob")};
    StandInBrowser browser_;
    FakeSecretStore store_;
    std::unique_ptr<AccountRound> round_;
    // alice's cycle.
    CheckCycle* first_ = nullptr;
};

TEST_F(RoundSignIn, AProviderThatNeverAnswersHoldsNoOtherAccount)
{
    SilentProvider silent;
    startRound(silent.Url(QStringLiteral("/authorize")), silent.Url(QStringLiteral("/token")),
               QStringLiteral("refresh-1"));

    round_->Scheduler().StartCheckingButtonClick();
    waitForRound(0);
    EXPECT_EQ(silent.Held(), 1) << "told while the provider still holds the request";
    EXPECT_EQ(round_->View().NewMessageCount, 2) << "alice's and carol's: " << view_.statusLines.join(u'|').toStdString();
    EXPECT_TRUE(view_.statusLines.contains(QStringLiteral("Waiting for the sign-in: work")))
        << view_.statusLines.join(u'|').toStdString();
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(u'|').toStdString();

    // The next round too, with the same request still held.
    dovecot_.AddMessage(QStringLiteral("carol"), Message(4));
    round_->Scheduler().MailCheckTimerTimer();
    waitForRound(1);
    EXPECT_EQ(round_->View().NewMessageCount, 1);
    EXPECT_EQ(silent.Taken(), 1);
    EXPECT_TRUE(view_.statusLines.contains(QStringLiteral("Waiting for the sign-in: work")));

    // Stop hangs up on the provider; Start asks it again, and the others
    // are still checked.
    round_->Scheduler().StopCheckingButtonClick();
    EXPECT_TRUE(WaitUntil([&silent] { return silent.Held() == 0; }));
    round_->Scheduler().StartCheckingButtonClick();
    waitForRound(2);
    EXPECT_EQ(silent.Taken(), 2);
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(u'|').toStdString();
    round_->Scheduler().StopCheckingButtonClick();
}

TEST_F(RoundSignIn, ARefusedTokenIsRefreshedInEveryCheckNotOnceForGood)
{
    startRound(provider_.Url(QStringLiteral("/authorize")), provider_.Url(QStringLiteral("/token")));

    // The first round goes on while the user signs in in the browser; work
    // is checked as soon as the sign-in has its token.
    round_->Scheduler().StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([this] { return bobsLogins() == 1 && !first_->Checking(); }))
        << view_.errorTexts.join(u'|').toStdString();
    EXPECT_EQ(browser_.Opened(), 1);

    // Twice the provider ends the token early: each time the refusal is
    // answered with a fresh token, and no error is asked.
    for (int refresh = 1; refresh <= 2; ++refresh) {
        ASSERT_TRUE(provider_.Control(QStringLiteral("expire-access")));
        // Between rounds account 1's timer runs.
        ASSERT_TRUE(WaitUntil([this] { return round_->Scheduler().MailCheckTimer().isActive(); }));
        round_->Scheduler().MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([&] { return bobsLogins() == 1 + refresh; }))
            << "refresh " << refresh << ": " << view_.errorTexts.join(u'|').toStdString();
        EXPECT_EQ(provider_.Count(QStringLiteral("refresh_grants")), refresh);
    }
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(u'|').toStdString();
    round_->Scheduler().StopCheckingButtonClick();
}

TEST_F(RoundSignIn, AFailedSignInIsToldInABoxThatHoldsNoOtherAccount)
{
    // Nothing listens at the token address: the refresh fails at once.
    startRound(provider_.Url(QStringLiteral("/authorize")), QStringLiteral("http://127.0.0.1:1/token"),
               QStringLiteral("refresh-1"));
    // The box opens at work's next turn, which comes at once; while it
    // waits, a tick checks alice and carol and the round is told.
    bool toldWhileAsking = false;
    QString paneWhenAsked;
    bool asked = false;
    view_.whileAsking = [&] {
        if (std::exchange(asked, true))
            return;
        paneWhenAsked = view_.statusLines.join(u'|');
        const int told = int(view_.toldCounts.size());
        dovecot_.AddMessage(QStringLiteral("carol"), Message(4));
        round_->Scheduler().MailCheckTimerTimer();
        toldWhileAsking = WaitUntil([&] { return int(view_.toldCounts.size()) > told; });
    };
    round_->Scheduler().StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([this] { return !view_.errorTexts.isEmpty(); }));
    EXPECT_TRUE(paneWhenAsked.contains(QStringLiteral("work: Error: ")))
        << "told in the pane as it failed: " << paneWhenAsked.toStdString();
    EXPECT_TRUE(view_.errorTexts.first().startsWith(QStringLiteral("work: Error: ")))
        << view_.errorTexts.first().toStdString();
    EXPECT_TRUE(toldWhileAsking) << "the box held the round";
    EXPECT_EQ(round_->View().NewMessageCount, 1) << "carol's new message";
    round_->Scheduler().StopCheckingButtonClick();
}

TEST_F(RoundSignIn, AKeyringThatTakesItsTimeHoldsNoOtherAccount)
{
    // carol's password is in a keyring that answers only when told to.
    SilentProvider silent;
    startRound(silent.Url(QStringLiteral("/authorize")), silent.Url(QStringLiteral("/token")),
               QStringLiteral("refresh-1"), TPasswordPlace::Keyring);
    store_.Deferred = true;

    round_->Scheduler().StartCheckingButtonClick();
    waitForRound(0);
    EXPECT_EQ(round_->View().NewMessageCount, 1) << "alice's, while carol waits";
    EXPECT_TRUE(view_.statusLines.join(u'|').contains(QStringLiteral("Waiting for the keyring: ")))
        << view_.statusLines.join(u'|').toStdString();

    // The keyring answers: carol is checked at once, not at the next tick.
    store_.AnswerAll();
    waitForRound(1);
    EXPECT_EQ(round_->View().NewMessageCount, 1) << "carol's";
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(u'|').toStdString();
    round_->Scheduler().StopCheckingButtonClick();
}

TEST_F(RoundSignIn, ABrowserThatCannotBeStartedGivesTheAddressToOpenByHand)
{
    // No refresh token kept: work signs in in the browser.
    startRound(provider_.Url(QStringLiteral("/authorize")), provider_.Url(QStringLiteral("/token")));
    QUrl opened;
    round_->OpenBrowser = [&opened](const QUrl& url) {
        opened = url;
        return false;
    };
    round_->Scheduler().StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([&opened] { return opened.isValid(); }));
    const QString pane = view_.statusLines.join(u'|');
    EXPECT_TRUE(pane.contains(QStringLiteral("Waiting for the sign-in in the browser: work"))) << pane.toStdString();
    EXPECT_TRUE(pane.contains(QStringLiteral("Korvel could not start a browser. To sign in, open this address in one: ")
                              + opened.toString(QUrl::FullyEncoded)))
        << pane.toStdString();
    waitForRound(0);
    EXPECT_EQ(round_->View().NewMessageCount, 2) << "alice's and carol's, while work waits";
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(u'|').toStdString();

    // Its next turn says again what it waits for.
    round_->Scheduler().MailCheckTimerTimer();
    waitForRound(1);
    EXPECT_TRUE(view_.statusLines.contains(QStringLiteral("Waiting for the sign-in in the browser: work")))
        << view_.statusLines.join(u'|').toStdString();
    round_->Scheduler().StopCheckingButtonClick();
}

} // namespace
} // namespace korvel::test
