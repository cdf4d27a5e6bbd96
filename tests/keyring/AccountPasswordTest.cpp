// The account's password between the keyring and KORVEL.INI, with a fake
// keyring: where a save puts it, what the file then holds, how a check's
// fetch waits, and what a keyring that gives nothing leads to.

#include "keyring/AccountPassword.h"

#include "base/Scrambler.h"
#include "settings/AccountSettings.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/SettingsFileFolder.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::FakeSecretStore;

// Server, user, password, security and port. The entry name below is made of user, server and
// port, so a change in any of these three means another entry.
const TAccount kAlice {QStringLiteral("pop.example"), QStringLiteral("alice"), QStringLiteral("pw abc"),
                       TPopSecurity::SslTls, 995};
const QString kAliceEntry = QStringLiteral("password:alice@pop.example:995");

// The tests share one folder for the settings file and one fake keyring, so what one
// AccountPassword leaves there is what the next one finds.
class AccountPasswordTest : public ::testing::Test, protected SettingsFileFolder {
protected:
    // Saves the account and returns what the save answered (-1: no answer yet).
    int save(AccountPassword& password, const TAccount& account)
    {
        // The callback writes to this local by reference, so the answer has to come before save
        // returns, as it does while the fake keyring is not set to defer.
        int saved = -1;
        password.Save(account, &context_, [&saved](const Outcome& done) { saved = done.Succeeded() ? 1 : 0; });
        return saved;
    }
    // A fresh start: the account loaded from the file.
    TAccount restart()
    {
        // A second AccountPassword reads the same file and keyring into an empty account. It loads
        // but does not fetch, so a password found here can only have come from the file.
        TAccount loaded;
        AccountPassword again(IniFile(path()), store_, loaded);
        again.Load();
        return loaded;
    }

    // The expected text is made with the same scrambling the settings use, so the tests can
    // compare whole files without spelling out scrambled text.
    QByteArray scrambled(const QString& password) const { return ScrambleText(password, ScrambleKey()).toLatin1(); }

    FakeSecretStore store_;
    TAccount account_;
    QObject context_;
};

TEST_F(AccountPasswordTest, AKeyringThatAnswersKeepsThePasswordAndTheFileSaysSoWithoutIt)
{
    AccountPassword password(IniFile(path()), store_, account_);
    password.Load();
    EXPECT_EQ(save(password, kAlice), 1);
    EXPECT_EQ(store_.Entries, (QMap<QString, QString> {{kAliceEntry, QStringLiteral("pw abc")}}));
    // Comparing the whole file shows that there is no POPPassword line at all, not even an empty
    // one, and that POPPasswordStore tells a later start where to look.
    EXPECT_EQ(readRaw(),
              "[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPasswordStore=keyring\n"
              "POPSecurity=2\nPOPPort=995\n");
    EXPECT_EQ(password.Place(), TPasswordPlace::Keyring);
    EXPECT_EQ(password.PlaceText(), "The password is kept in the desktop's keyring.");

    const TAccount loaded = restart();
    EXPECT_EQ(loaded.MailServer, "pop.example");
    EXPECT_EQ(loaded.MailUser, "alice");
    EXPECT_TRUE(loaded.MailPassword.isEmpty()) << "fetched from the keyring, not read from the file";
}

TEST_F(AccountPasswordTest, WithNoKeyringOrARefusingOneTheFileIsWrittenAsWithoutAKeyring)
{
    struct Case {
        FakeSecretStore::TMode mode;
        const char* placeText;
    };
    const Case cases[] = {
        {FakeSecretStore::TMode::Absent, "The password is kept scrambled in KORVEL.INI."},
        {FakeSecretStore::TMode::Refuses, "The keyring was not opened, so the password is kept scrambled in KORVEL.INI."},
    };
    for (const auto& [mode, placeText] : cases) {
        // The file starts out claiming that the keyring has the password. The save must take that
        // line out again, or the next start would ask the keyring and ignore the scrambled
        // password.
        writeRaw("[Settings]\nPOPPasswordStore=keyring\n");
        store_.Mode = mode;
        AccountPassword password(IniFile(path()), store_, account_);
        EXPECT_EQ(save(password, kAlice), 1);
        EXPECT_EQ(readRaw(),
                  "[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPassword=" + scrambled("pw abc")
                      + "\nPOPSecurity=2\nPOPPort=995\n");
        // Both cases write the same file and report the same place. They differ in the text alone,
        // which tells the user when a keyring was there but was not opened.
        EXPECT_EQ(password.Place(), TPasswordPlace::SettingsFile);
        EXPECT_EQ(password.PlaceText(), placeText);
        EXPECT_EQ(restart().MailPassword, "pw abc");
        EXPECT_TRUE(store_.Entries.isEmpty());
    }
}

// An OAuth2 account keeps a sign-in token, not a password: the line says
// where the token is, wherever the password would have been.
TEST_F(AccountPasswordTest, AnOAuth2AccountsLineTellsWhereItsSignInTokenIsKept)
{
    struct Case {
        FakeSecretStore::TMode mode;
        bool tokenInFile;
        const char* placeText;
    };
    // In the second case the keyring answers, yet the token lies in the file: the text goes by
    // where the token is, not by where a new one would be put.
    const Case cases[] = {
        {FakeSecretStore::TMode::Answers, false, "No password: the sign-in token is kept in the desktop's keyring."},
        {FakeSecretStore::TMode::Answers, true, "No password: the sign-in token is kept scrambled in KORVEL.INI."},
        {FakeSecretStore::TMode::Absent, false, "No password: the sign-in token is kept scrambled in KORVEL.INI."},
        {FakeSecretStore::TMode::Refuses, false,
         "The keyring was not opened, so the sign-in token is kept scrambled in KORVEL.INI."},
    };
    for (const auto& [mode, tokenInFile, placeText] : cases) {
        writeRaw("[Settings]\nPOPSignIn=oauth2\n");
        // The file object lives in this block only, so it is gone before AccountPassword opens the
        // same file. Writing the file afresh above removes the token of the case before.
        if (tokenInFile) {
            IniFile file(path());
            ASSERT_TRUE(WriteFileSecret(file, QStringLiteral("OAuthRefreshToken"), QStringLiteral("token")).Succeeded());
        }
        store_.Mode = mode;
        AccountPassword password(IniFile(path()), store_, account_);
        password.Load();
        EXPECT_EQ(password.PlaceText(), placeText) << int(mode) << tokenInFile;
        // The password's own line, for the sign-in the dialog is switched to.
        EXPECT_TRUE(password.PlaceText(TSignIn::Password).contains(QStringLiteral("password is kept")));
    }
}

TEST_F(AccountPasswordTest, AnOlderFileStillWorksAndMovesToTheKeyringAtTheNextSave)
{
    // There is no POPPasswordStore line, which marks the password as kept in the file. The sound
    // setting is there to show that a save leaves lines of other settings alone.
    writeRaw("[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPassword=" + scrambled("old pw")
             + "\nPOPSecurity=2\nPOPPort=995\nPlayASound=1\n");
    AccountPassword password(IniFile(path()), store_, account_);
    password.Load();
    // A password from the file is ready after Load, with no Fetch needed.
    EXPECT_TRUE(password.PasswordAtHand());
    EXPECT_EQ(account_.MailPassword, "old pw");
    EXPECT_EQ(password.Place(), TPasswordPlace::SettingsFile);

    EXPECT_EQ(save(password, account_), 1);
    EXPECT_EQ(store_.Entries.value(kAliceEntry), "old pw");
    // POPPassword is gone and the new line is added at the end, while the other lines keep their
    // order.
    EXPECT_EQ(readRaw(),
              "[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPSecurity=2\nPOPPort=995\n"
              "PlayASound=1\nPOPPasswordStore=keyring\n");
}

TEST_F(AccountPasswordTest, AChangedUserHostOrPortRemovesTheOldEntry)
{
    struct Change {
        const char* what;
        TAccount account;
        QString entry;
    };
    const TAccount base = kAlice;
    TAccount otherUser = base, otherHost = base, otherPort = base, samePlace = base;
    otherUser.MailUser = QStringLiteral("bob");
    otherHost.MailServer = QStringLiteral("mail.example");
    otherPort.MailPort = 1995;
    samePlace.MailPassword = QStringLiteral("new pw");
    const Change changes[] = {
        {"user", otherUser, QStringLiteral("password:bob@pop.example:995")},
        {"host", otherHost, QStringLiteral("password:alice@mail.example:995")},
        {"port", otherPort, QStringLiteral("password:alice@pop.example:1995")},
        {"password only", samePlace, kAliceEntry},
    };
    // Both the keyring and the file are emptied for each change, so the first save sets up the
    // same start each time and the second makes the change.
    for (const Change& change : changes) {
        store_.Entries.clear();
        QFile::remove(path());
        AccountPassword password(IniFile(path()), store_, account_);
        ASSERT_EQ(save(password, base), 1);
        ASSERT_EQ(save(password, change.account), 1);
        // One key in the list shows two things: the new entry was written and the old one removed.
        // With the password alone changed, both have the same name, so the entry has to be
        // overwritten and must not be removed afterwards.
        EXPECT_EQ(store_.Entries.keys(), QStringList {change.entry}) << change.what;
        EXPECT_EQ(store_.Entries.value(change.entry), change.account.MailPassword) << change.what;
    }
}

TEST_F(AccountPasswordTest, AnEmptyPasswordStaysInTheFileAndTheOldEntryGoes)
{
    AccountPassword password(IniFile(path()), store_, account_);
    ASSERT_EQ(save(password, kAlice), 1);
    TAccount empty = kAlice;
    empty.MailPassword.clear();
    EXPECT_EQ(save(password, empty), 1);
    EXPECT_TRUE(store_.Entries.isEmpty());
    // The empty POPPassword line replaces POPPasswordStore, so a later start finds an empty
    // password in the file and does not ask the keyring for an entry that was removed.
    EXPECT_EQ(readRaw(),
              "[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPSecurity=2\nPOPPort=995\n"
              "POPPassword=\n");
}

TEST_F(AccountPasswordTest, AFetchWaitsForTheKeyringAndAnswersEveryWaiterOnce)
{
    store_.Entries.insert(kAliceEntry, QStringLiteral("from keyring"));
    writeRaw("[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPasswordStore=keyring\nPOPSecurity=2\n"
             "POPPort=995\n");
    // From here on the keyring holds its answers back until AnswerAll, which gives several fetches
    // time to queue up behind one question.
    store_.Deferred = true;
    AccountPassword password(IniFile(path()), store_, account_);
    password.Load();
    EXPECT_FALSE(password.PasswordAtHand());

    QList<bool> answers;
    QString given;
    QObject::connect(&password, &AccountPassword::PasswordGiven, [&given](const QString& text) { given = text; });
    password.Fetch(&context_, [&answers](bool ok) { answers << ok; });
    password.Fetch(&context_, [&answers](bool ok) { answers << ok; });
    {
        // This waiter is destroyed before the answer comes, so its callback must not run. If it
        // did, a false would join the two answers expected below.
        QObject gone;
        password.Fetch(&gone, [&answers](bool) { answers << false; });
    }
    EXPECT_EQ(store_.Reads, 1) << "one question to the keyring, however many wait";
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_TRUE(account_.MailPassword.isEmpty());

    store_.AnswerAll();
    // Each remaining waiter is answered once, and by then the account holds the password, so a
    // check that was waiting can go on at once.
    EXPECT_EQ(answers, (QList<bool> {true, true}));
    EXPECT_EQ(account_.MailPassword, "from keyring");
    EXPECT_EQ(given, "from keyring");
    EXPECT_TRUE(password.PasswordAtHand());
}

TEST_F(AccountPasswordTest, AKeyringThatGivesNothingUsableLeavesNoPasswordToSend)
{
    struct Case {
        const char* what;
        FakeSecretStore::TMode mode;
        // No value means that the keyring has no such entry, while an empty string means an entry
        // with nothing in it. Both have to end without a password.
        std::optional<QString> entry;
        QString expected;
    };
    // The keyring's text is cut at the first line break. "pw" with a second line after it still
    // gives "pw", but a break at the very start leaves nothing, which counts as no password.
    const Case cases[] = {
        {"refused", FakeSecretStore::TMode::Refuses, QStringLiteral("pw"), QString()},
        {"no keyring any more", FakeSecretStore::TMode::Absent, QStringLiteral("pw"), QString()},
        {"entry gone", FakeSecretStore::TMode::Answers, std::nullopt, QString()},
        {"empty entry", FakeSecretStore::TMode::Answers, QString(), QString()},
        {"line break first", FakeSecretStore::TMode::Answers, QStringLiteral("\r\nPASS x"), QString()},
        // A second line would be a command of its own to the server.
        {"second line", FakeSecretStore::TMode::Answers, QStringLiteral("pw\r\nDELE 1"), QStringLiteral("pw")},
    };
    for (const Case& c : cases) {
        // The file names the keyring but also holds an old scrambled password. None of the cases
        // may fall back on it, since it may no longer be the right one.
        writeRaw("[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPasswordStore=keyring\nPOPPassword="
                 + scrambled("stale") + "\nPOPSecurity=2\nPOPPort=995\n");
        store_.Mode = c.mode;
        store_.Entries.clear();
        if (c.entry)
            store_.Entries.insert(kAliceEntry, *c.entry);
        AccountPassword password(IniFile(path()), store_, account_);
        password.Load();
        // Starts at -1, so that a fetch that is never answered cannot pass for one answered with
        // no.
        int answer = -1;
        password.Fetch(&context_, [&answer](bool given) { answer = given ? 1 : 0; });
        EXPECT_EQ(answer, c.expected.isEmpty() ? 0 : 1) << c.what;
        EXPECT_EQ(account_.MailPassword, c.expected) << c.what;
        // After a failed fetch the password still counts as missing, so an empty one is not taken
        // for a password at hand.
        EXPECT_EQ(password.PasswordAtHand(), !c.expected.isEmpty()) << c.what;
    }
}

} // namespace
} // namespace korvel
