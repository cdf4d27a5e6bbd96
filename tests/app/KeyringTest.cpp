// Korvel with a real desktop keyring: GNOME Keyring's Secret Service,
// unlocked, on a private session bus, and a real Dovecot on 127.0.0.1:110.
// The account typed once survives a restart with the password in the
// keyring alone; a password kept in the file moves there at the next save;
// changing the user takes the previous user's entry away.

#include "app/AccountRound.h"
#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/MainForm.h"
#include "base/Scrambler.h"
#include "config/UserInformationForm.h"
#include "tests/config/UserInformationFormControls.h"
#include "keyring/KeychainSecretStore.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "MainFormFixture.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Both mail users share this password, so a test can change the user in the dialog without
// retyping it. The mixed spelling makes a chance match unlikely when the files are searched for
// it.
const QString kPassword = QStringLiteral("kEyRiNg-only pw");

// The keyring is started once for the whole suite, while each test gets its own Dovecot. This
// class does not clear keyring entries between tests, so an entry that one test stores can still
// be there in the next.
class KeyringTest : public MainFormFixture {
protected:
    static void SetUpTestSuite() { keyring_ = StartUnlockedKeyring(); }
    static void TearDownTestSuite()
    {
        delete keyring_;
        keyring_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test goes on to use a null keyring_.
        ASSERT_TRUE(keyring_) << "no keyring";
        MainFormFixture::SetUp();
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), kPassword));
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("bob"), kPassword));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
        // This is the only message put in either mailbox, and it is why the first test expects a
        // new-message count of 1 for alice.
        dovecot_.AddMessage(QStringLiteral("alice"),
                            MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
                                           QStringLiteral("Hello"), QStringLiteral("<1@example.org>"),
                                           QStringLiteral("Body")));
        // Written before a test calls Start(), so the form finds the setting already in its file.
        IniFile ini(iniPath());
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, QStringLiteral("ConnectOverALAN"), true));
    }

    QString iniPath() const { return folder_.FilePath(QStringLiteral("KORVEL.INI")); }

    // Types the account into the dialog and presses OK; true once the
    // dialog has closed (the keyring answers in its own time).
    static bool TypeAccount(TMainForm& form, const QString& user, const QString& password)
    {
        TUserInformationForm* dialog = &form.UserInformationForm();
        dialog->show();
        test::POPHostBox(*dialog)->setText(QStringLiteral("127.0.0.1"));
        test::UserNameBox(*dialog)->setText(user);
        // A null password leaves the box as the form filled it, which is how a test saves without
        // retyping. An empty but non-null string would clear the box.
        if (!password.isNull())
            test::PasswordBox(*dialog)->setText(password);
        // The enum value is used directly as the list index, so the order of the box's entries
        // must match TPopSecurity.
        test::SecurityBox(*dialog)->setCurrentIndex(int(TPopSecurity::None));
        // Set after the security choice, because that choice can bring its own port:
        // KeyringRefusedTest picks SslTls, types no port and expects POPPort=995. The entry names
        // looked up below end in :110 and depend on this value.
        test::PortBox(*dialog)->setValue(110);
        test::OkButton(*dialog)->click();
        return WaitUntil([dialog] { return !dialog->isVisible(); });
    }

    // Start Checking, wait for the first check's end, then Stop Checking;
    // the status lines of the check.
    static QString CheckOnce(TMainForm& form)
    {
        form.StartCheckingButtonClick();
        // Both conditions are needed: Checking() can also be false before the check has begun, and
        // the retry line shows that one has run to its end.
        EXPECT_TRUE(WaitUntil([&form] {
            return !form.Scheduler().Checking()
                && form.ConnectionMessageMemo->toPlainText().contains(QStringLiteral("Will retry after "));
        })) << form.ConnectionMessageMemo->toPlainText().toStdString();
        // Taken before the stop, so nothing that stopping does to the memo reaches the returned
        // text.
        const QString status = form.ConnectionMessageMemo->toPlainText();
        form.StopCheckingButtonClick();
        return status;
    }

    static QByteArray Lookup(const QString& entry)
    {
        return keyring_
            ->SecretTool(
                {QStringLiteral("lookup"), QStringLiteral("server"), kKeyringService, QStringLiteral("user"), entry})
            .value_or(QByteArray());
    }

    // Every file of the folder that holds the password in any form Korvel writes.
    QStringList filesHoldingThePassword() const
    {
        QStringList holding;
        // Scrambled with the same call and key that KeyringRefusedTest expects behind POPPassword,
        // so a match means the password went into a file in that form.
        const QByteArray scrambled = ScrambleText(kPassword, ScrambleKey()).toLatin1();
        QDirIterator files(folder_.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray content = file.readAll();
            if (content.contains(kPassword.toUtf8()) || content.contains(scrambled))
                holding << file.fileName();
        }
        return holding;
    }

    static PrivateKeyring* keyring_;
    DovecotServer dovecot_;
};

PrivateKeyring* KeyringTest::keyring_ = nullptr;

// The inner block ends the first run: its form is closed and destroyed before the second Start(),
// so the second form can know the account only from KORVEL.INI and the keyring.
TEST_F(KeyringTest, TheAccountTypedOnceSurvivesARestartWithThePasswordInTheKeyringAlone)
{
    {
        auto form = Start();
        ASSERT_TRUE(TypeAccount(*form, QStringLiteral("alice"), kPassword));
        EXPECT_EQ(test::PasswordPlaceLabel(form->UserInformationForm())->text(),
                  "The password is kept in the desktop's keyring.");
        form->close();
    }
    const IniFile ini(iniPath());
    EXPECT_EQ(ini.ReadString(kSettingsSection, QStringLiteral("POPPasswordStore"), QString()), "keyring");
    EXPECT_EQ(ini.ReadString(kSettingsSection, QStringLiteral("POPPassword"), QStringLiteral("<none>")), "<none>");
    EXPECT_EQ(Lookup(QStringLiteral("password:alice@127.0.0.1:110")), kPassword.toUtf8());
    // Found by the attributes it always had, and named for the user by what it holds.
    const QByteArray found = keyring_->SecretTool({QStringLiteral("search"), QStringLiteral("server"), kKeyringService})
                                 .value_or(QByteArray());
    EXPECT_TRUE(found.contains("password:alice@127.0.0.1:110")) << found.constData();
    EXPECT_TRUE(found.contains("label = Korvel password for alice@127.0.0.1\n")) << found.constData();

    auto form = Start();
    EXPECT_EQ(test::PasswordPlaceLabel(form->UserInformationForm())->text(),
              "The password is kept in the desktop's keyring.");
    const QString status = CheckOnce(*form);
    EXPECT_EQ(form->Round().View().NewMessageCount, 1) << status.toStdString();
    EXPECT_TRUE(dovecot_.Log().contains("Login: user=<alice>")) << dovecot_.Log().toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
    form->close();
    // Searched after the close, so whatever the exit writes is covered as well.
    EXPECT_EQ(filesHoldingThePassword(), QStringList {});
}

TEST_F(KeyringTest, AnOlderFileMovesToTheKeyringAtTheNextSaveAndAChangedUserTakesTheOldEntryAway)
{
    // This same object is read again after the form has saved, so the later check relies on
    // IniFile seeing changes made to the file by others.
    IniFile ini(iniPath());
    ASSERT_TRUE(WriteAccountSettings(ini, TAccount {QStringLiteral("127.0.0.1"), QStringLiteral("bob"), kPassword}).Succeeded());
    auto form = Start();
    EXPECT_EQ(test::PasswordPlaceLabel(form->UserInformationForm())->text(),
              "The password is kept scrambled in KORVEL.INI.");
    // Bob's login shows that the password from the file works before the save moves it. The
    // returned status lines are not needed here.
    CheckOnce(*form);
    EXPECT_TRUE(dovecot_.Log().contains("Login: user=<bob>")) << dovecot_.Log().toStdString();

    // OK with nothing changed: the password moves.
    ASSERT_TRUE(TypeAccount(*form, QStringLiteral("bob"), QString()));
    EXPECT_EQ(Lookup(QStringLiteral("password:bob@127.0.0.1:110")), kPassword.toUtf8());
    EXPECT_EQ(ini.ReadString(kSettingsSection, QStringLiteral("POPPassword"), QStringLiteral("<none>")), "<none>");
    EXPECT_EQ(filesHoldingThePassword(), QStringList {});

    // Only the user name changes. The password box still holds the shared password, which must now
    // appear under alice's entry.
    ASSERT_TRUE(TypeAccount(*form, QStringLiteral("alice"), QString()));
    EXPECT_EQ(Lookup(QStringLiteral("password:alice@127.0.0.1:110")), kPassword.toUtf8());
    // Bob's entry may go only after the dialog has closed, so its removal is waited for, while
    // alice's entry must be there at once.
    EXPECT_TRUE(WaitUntil([] { return Lookup(QStringLiteral("password:bob@127.0.0.1:110")).isEmpty(); }));
    form->close();
}

// Tries both sides of the limit: a secret of exactly kMaxSecretChars comes back whole, and one
// character more gives no secret at all, not a shortened one. secret-tool stores them, so the
// store's own writing plays no part.
TEST_F(KeyringTest, ASecretLongerThanAnyKorvelStoresIsNotHandedOver)
{
    KeychainSecretStore store;
    QObject context;
    for (const qsizetype length : {KeychainSecretStore::kMaxSecretChars, KeychainSecretStore::kMaxSecretChars + 1}) {
        // The length is part of the user name, so each round has its own entry and cannot read the
        // other's.
        const QString user = QStringLiteral("long%1").arg(length);
        const TSecretKey key {kPasswordSecret, user, QStringLiteral("pop.example"), 995};
        const QByteArray secret(length, 'x');
        ASSERT_TRUE(keyring_->SecretTool({QStringLiteral("store"), QStringLiteral("--label=test"),
                                          QStringLiteral("server"), kKeyringService, QStringLiteral("user"),
                                          KeyringEntryName(key), QStringLiteral("type"), QStringLiteral("plaintext")},
                                         secret));
        // The outer optional says whether the callback has run, the inner one whether it brought a
        // secret. A refused secret gives an outer value holding an empty inner one, which ends the
        // wait just as a found secret does.
        std::optional<std::optional<QString>> answer;
        store.Read(key, &context, [&answer](const std::optional<QString>& read) { answer = read; });
        ASSERT_TRUE(WaitUntil([&answer] { return answer.has_value(); }));
        if (length <= KeychainSecretStore::kMaxSecretChars)
            EXPECT_EQ(answer->value_or(QString()).size(), length);
        else
            EXPECT_FALSE(answer->has_value());
    }
}

} // namespace
} // namespace korvel::test
