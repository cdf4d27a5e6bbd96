// An account removed from the round takes its secrets out of the keyring:
// its password and its OAuth2 refresh token, unless another account still
// signs in under the same entries.

#include "CheckCycleFixture.h"
#include "app/AccountRound.h"
#include "keyring/AccountPassword.h"
#include "oauth/OAuthSignIn.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

class AccountRoundSecrets : public CheckCycleFixture {
protected:
    QString iniPath() const { return folder_.FilePath(QStringLiteral("KORVEL.INI")); }

    // Account 1 is alice at 127.0.0.1; account 2 is `user` at `host`, both
    // signing in with OAuth2, every secret in the keyring.
    std::unique_ptr<AccountRound> twoAccounts(const QString& host, const QString& user)
    {
        IniFile ini(iniPath());
        TAccount bob {host, user, QString()};
        bob.SignIn = TSignIn::OAuth2;
        account_.SignIn = TSignIn::OAuth2;
        EXPECT_TRUE(WriteAccountSettings(ini, account_, TPasswordPlace::Keyring).Succeeded());
        EXPECT_TRUE(WriteAccountSettings(ini, bob, TPasswordPlace::Keyring, AccountSection(2)).Succeeded());
        for (const TAccount& account : {account_, bob}) {
            store_.Entries.insert(KeyringEntryName(RefreshTokenKey(account)), QStringLiteral("refresh"));
            store_.Entries.insert(KeyringEntryName(PasswordKey(account)), QStringLiteral("pw"));
        }
        auto round = std::make_unique<AccountRound>(view_, view_, options_, dialUp_, store_, iniPath(), folder_.Path());
        EXPECT_EQ(round->Count(), 2);
        return round;
    }

    FakeSecretStore store_;
};

TEST_F(AccountRoundSecrets, ARemovedAccountsPasswordAndRefreshTokenLeaveTheKeyring)
{
    auto round = twoAccounts(QStringLiteral("pop.work.example"), QStringLiteral("bob"));
    ASSERT_EQ(store_.Entries.size(), 4);
    ASSERT_TRUE(round->RemoveAccount(1));
    ASSERT_TRUE(WaitUntil([this] { return store_.Entries.size() == 2; }));
    for (const QString& name : store_.Entries.keys())
        EXPECT_TRUE(name.contains(QStringLiteral("alice@"))) << name.toStdString();
}

TEST_F(AccountRoundSecrets, EntriesAnotherAccountSharesStay)
{
    // The same mailbox twice: both accounts use the same two entries.
    auto round = twoAccounts(account_.MailServer, account_.MailUser);
    ASSERT_EQ(store_.Entries.size(), 2);
    ASSERT_TRUE(round->RemoveAccount(1));
    ProcessEventsFor(100);
    EXPECT_EQ(store_.Entries.size(), 2);
}

} // namespace
} // namespace korvel::test
