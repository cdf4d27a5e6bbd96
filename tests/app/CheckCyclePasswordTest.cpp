// A check whose password the keyring keeps (a fake keyring that answers
// when the test says): the check waits for it without holding the event
// loop, sends it once given, and ends in the error dialog without
// connecting when it is not given.

#include "CheckCycleFixture.h"
#include "keyring/AccountPassword.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>

namespace korvel::test {
namespace {

// Holds a check at the point where its password is still missing, then lets the test decide how
// the wait ends. SetUp has AccountPassword read an INI file that points to the keyring and work on
// the same account_ the cycle was built on. The fake store keeps requests back until AnswerAll, so
// a test first calls StartAndExpectAWait, then answers or stops, and reads the outcome from view_,
// account_ and the timer.
class CheckCyclePassword : public CheckCycleFixture {
protected:
    void SetUp() override
    {
        CheckCycleFixture::SetUp();
        ASSERT_TRUE(folder_.WriteFile(QStringLiteral("KORVEL.INI"),
                                      "[Settings]\nPOPHost=127.0.0.1\nPOPUser=alice\nPOPPasswordStore=keyring\n"
                                      "POPSecurity=0\nPOPPort=110\n"));
        keyring_.Deferred = true;
        // The key repeats the INI values above as user@host:port, so a change to POPUser, POPHost
        // or POPPort has to be made here too.
        keyring_.Entries.insert(QStringLiteral("password:alice@127.0.0.1:110"), QStringLiteral("secret"));
        password_ = std::make_unique<AccountPassword>(IniFile(folder_.FilePath(QStringLiteral("KORVEL.INI"))), keyring_,
                                                      account_);
        password_->Load();
        cycle_->SetPasswordSource(password_.get());
    }
    void TearDown() override
    {
        // The cycle was given a bare pointer to password_, so it goes first; the base class then
        // resets an already empty cycle_, which does nothing.
        cycle_.reset();
        password_.reset();
        CheckCycleFixture::TearDown();
    }

    // Start Checking; the check waits for the keyring, connecting nowhere.
    void StartAndExpectAWait()
    {
        scheduler_->StartCheckingButtonClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(keyring_.Waiting(), 1);
        EXPECT_FALSE(view_.statusLines.join(u'|').contains(QStringLiteral("Connecting to")));
        EXPECT_TRUE(account_.MailPassword.isEmpty());
        // A tick while it waits asks the keyring no second time.
        scheduler_->MailCheckTimerTimer();
        QCoreApplication::processEvents();
        EXPECT_EQ(keyring_.Waiting(), 1) << "no second request while this one waits";
        // Waiting for the keyring does not count as checking, so the tests wait for an error text,
        // not for Checking() to turn false.
        EXPECT_FALSE(cycle_->Checking());
    }

    FakeSecretStore keyring_;
    std::unique_ptr<AccountPassword> password_;
};

TEST_F(CheckCyclePassword, TheCheckWaitsForTheKeyringThenSendsThePasswordItGave)
{
    ScriptedPop3Server server;
    server.AddScript(QStringLiteral(
        "S: +OK ready\nC: CAPA\nS: -ERR\nC: USER alice\nS: +OK\nC: PASS secret\nS: -ERR [AUTH] no\nCLIENT-CLOSES\n"));
    ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();
    StartAndExpectAWait();

    keyring_.AnswerAll();
    ASSERT_TRUE(WaitUntil([this] { return !view_.errorTexts.isEmpty(); }));
    EXPECT_TRUE(server.WaitForScriptEnd()) << server.Report().toStdString();
    EXPECT_EQ(account_.MailPassword, "secret");
    EXPECT_EQ(keyring_.Reads, 1);
}

TEST_F(CheckCyclePassword, AKeyringThatGivesNothingEndsTheCheckInTheErrorDialogWithoutConnecting)
{
    for (const bool continueChecking : {true, false}) {
        SCOPED_TRACE(continueChecking ? "Continue Checking" : "Stop Checking");
        // Assigned in place, since the cycle and the scheduler were built on this object;
        // continueChecking is set afterwards because the assignment overwrites it.
        view_ = RecordingCheckCycleView {};
        view_.continueChecking = continueChecking;
        keyring_.Mode = FakeSecretStore::TMode::Refuses;
        StartAndExpectAWait();

        keyring_.AnswerAll();
        ASSERT_TRUE(WaitUntil([this] { return !view_.errorTexts.isEmpty(); }));
        EXPECT_EQ(view_.errorTexts, QStringList {QStringLiteral("The keyring did not give Korvel the password")});
        EXPECT_FALSE(view_.statusLines.join(u'|').contains(QStringLiteral("Connecting to")));
        EXPECT_FALSE(cycle_->Checking());
        EXPECT_TRUE(account_.MailPassword.isEmpty());
        // With Continue the wait returns true once the timer runs; with Stop the timer must stay
        // off for the whole limit of 200, giving false.
        EXPECT_EQ(WaitUntil([this] { return scheduler_->MailCheckTimer().isActive(); }, 200), continueChecking);
        EXPECT_EQ(view_.idleLook, !continueChecking);
        scheduler_->StopCheckingButtonClick();
    }
}

TEST_F(CheckCyclePassword, AnAnswerAfterStopCheckingStartsNothing)
{
    StartAndExpectAWait();
    scheduler_->StopCheckingButtonClick();
    // The request made before the stop is answered with the right password, so the empty view
    // below shows that the late answer was dropped.
    keyring_.AnswerAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view_.errorTexts.isEmpty());
    EXPECT_TRUE(view_.statusLines.isEmpty());
    EXPECT_FALSE(cycle_->Checking());
    EXPECT_FALSE(scheduler_->MailCheckTimer().isActive());
}

} // namespace
} // namespace korvel::test
