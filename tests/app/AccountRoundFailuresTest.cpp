// What the round of accounts shows when a file of a further account fails
// it: the same boxes a single account's files give, at the same moments.

#include "CheckCycleFixture.h"
#include "app/AccountRound.h"
#include "base/MessageBox.h"
#include "keyring/AccountPassword.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Two accounts in one settings file, with the text of each message box collected in shown_ instead
// of being displayed.
class AccountRoundFailures : public CheckCycleFixture {
protected:
    void SetUp() override
    {
        CheckCycleFixture::SetUp();
        // The handler captures this fixture, so the previous one is kept for TearDown to put back
        // before the fixture is destroyed.
        previousHandler_ = SetMessageBoxHandler([this](const QString& text, const QString&) { shown_ << text; });
        IniFile ini(iniPath());
        ASSERT_TRUE(WriteAccountSettings(ini, account_).Succeeded());
        ASSERT_TRUE(WriteAccountSettings(ini, TAccount {QStringLiteral("pop.work.example"), QStringLiteral("bob"),
                                                        QStringLiteral("pw")},
                                         TPasswordPlace::SettingsFile, AccountSection(2))
                        .Succeeded());
    }
    void TearDown() override
    {
        // The round goes first, while the box handler and the fixture parts it was built on still
        // exist.
        round_.reset();
        SetMessageBoxHandler(previousHandler_);
        CheckCycleFixture::TearDown();
    }

    QString iniPath() const { return folder_.FilePath(QStringLiteral("KORVEL.INI")); }

    void LoadRound()
    {
        round_ = std::make_unique<AccountRound>(view_, view_, options_, dialUp_, store_, iniPath(), folder_.Path());
        // Boxes about unreadable files appear here, so a test must put its obstacle in place
        // before calling LoadRound.
        round_->LoadSeenIds();
        ASSERT_EQ(round_->Count(), 2);
    }

    FakeSecretStore store_;
    std::unique_ptr<AccountRound> round_;
    QStringList shown_;
    MessageBoxHandler previousHandler_;
};

TEST_F(AccountRoundFailures, AnUnreadableSeenFileIsShownAtLoadAndAgainAtSave)
{
    // A folder in the file's place: it cannot be read, nor replaced.
    ASSERT_TRUE(QDir(folder_.Path()).mkdir(QStringLiteral("OLDMESSAGES-2.ID")));
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    EXPECT_EQ(shown_, QStringList {"Error in Copying the Ol Messages Ids From File"});

    shown_.clear();
    round_->SaveSeenIds();
    EXPECT_EQ(shown_, QStringList {"Error in Saving Old Message Ids in File"});
}

TEST_F(AccountRoundFailures, ARemovalTheFileRefusesIsShownAndKeepsTheAccount)
{
    constexpr rlim_t kLimit = 2048;
    IniFile ini(iniPath());
    // The padding value alone fills the 2048 bytes, so the file is over the limit with either
    // account taken out, and rewriting it must fail.
    ASSERT_TRUE(ini.WriteString(kSettingsSection, QStringLiteral("Padding"), QString(int(kLimit), u'x')));
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    // The further account is tried first, then the first one; the second pass needs the failed
    // removal to have left both in place.
    for (const int index : {1, 0}) {
        SCOPED_TRACE(index);
        shown_.clear();
        {
            // The limit is confined to this block, so the checks below run without it.
            FileSizeLimit limit(kLimit);
            EXPECT_FALSE(round_->RemoveAccount(index));
        }
        EXPECT_EQ(shown_, QStringList {UnableToWriteText(iniPath())});
        EXPECT_EQ(round_->Count(), 2);
    }
}

} // namespace
} // namespace korvel::test
