// Korvel where the desktop's keyring does not help: a session bus with no
// Secret Service on it keeps KORVEL.INI exactly as without a keyring, and
// a locked GNOME Keyring with no prompter to unlock it ends a check in the
// error dialog before any connection, and makes the account dialog keep
// the password in the file.

#include "app/CheckCycle.h"
#include "app/MainForm.h"
#include "base/Scrambler.h"
#include "config/ErrorResponseDialog.h"
#include "config/UserInformationForm.h"
#include "tests/config/UserInformationFormControls.h"
#include "keyring/KeychainSecretStore.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "MainFormFixture.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/WaitUntil.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

class KeyringRefusedTest : public MainFormFixture {
protected:
    static void SetUpTestSuite()
    {
        keyring_ = new PrivateKeyring;
        ASSERT_TRUE(keyring_->StartBus()) << keyring_->ErrorText().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete keyring_;
        keyring_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(keyring_) << "no bus";
        MainFormFixture::SetUp();
    }
    void TearDown() override
    {
        keyring_->StopKeyring();
        MainFormFixture::TearDown();
    }

    QByteArray ini() const { return folder_.ReadFile(QStringLiteral("KORVEL.INI")); }

    static bool TypeAccountAndOk(TMainForm& form)
    {
        TUserInformationForm* dialog = &form.UserInformationForm();
        dialog->show();
        test::POPHostBox(*dialog)->setText(QStringLiteral("pop.example"));
        test::UserNameBox(*dialog)->setText(QStringLiteral("alice"));
        test::PasswordBox(*dialog)->setText(QStringLiteral("typed pw"));
        test::SecurityBox(*dialog)->setCurrentIndex(int(TPopSecurity::SslTls));
        test::OkButton(*dialog)->click();
        return WaitUntil([dialog] { return !dialog->isVisible(); });
    }

    const QByteArray scrambled_ = ScrambleText(QStringLiteral("typed pw"), ScrambleKey()).toLatin1();
    static PrivateKeyring* keyring_;
};

PrivateKeyring* KeyringRefusedTest::keyring_ = nullptr;

TEST_F(KeyringRefusedTest, NoSecretServiceOnTheBusKeepsThePasswordInTheFileByteForByte)
{
    auto form = Start();
    ASSERT_TRUE(TypeAccountAndOk(*form));
    EXPECT_EQ(ini(),
              "[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPassword=" + scrambled_
                  + "\nPOPSecurity=2\nPOPPort=995\n");
    EXPECT_EQ(test::PasswordPlaceLabel(form->UserInformationForm())->text(),
              "The password is kept scrambled in KORVEL.INI.");
}

TEST_F(KeyringRefusedTest, ALockedKeyringGivesTheErrorDialogAndNoConnectionAndKeepsANewPasswordInTheFile)
{
    // The entry is stored while the keyring is open, then the keyring
    // starts again locked, with nobody to type its password.
    ASSERT_TRUE(keyring_->StartKeyring(true)) << keyring_->ErrorText().toStdString();
    ASSERT_TRUE(
        keyring_->SecretTool({QStringLiteral("store"), QStringLiteral("--label=Korvel"), QStringLiteral("server"),
                              kKeyringService, QStringLiteral("user"), QStringLiteral("password:alice@127.0.0.1:110"),
                              QStringLiteral("type"), QStringLiteral("plaintext")},
                             "stored pw"));
    ASSERT_TRUE(keyring_->StartKeyring(false)) << keyring_->ErrorText().toStdString();
    const QByteArray before = "[Settings]\nPOPHost=127.0.0.1\nPOPUser=alice\nPOPPasswordStore=keyring\n"
                              "POPSecurity=0\nPOPPort=110\nConnectOverALAN=1\n";
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("KORVEL.INI"), before));

    auto form = Start();
    QString asked;
    ModalDriver stop([&asked](QWidget* modal) {
        auto* dialog = qobject_cast<TErrorResponseDialogBox*>(modal);
        ASSERT_TRUE(dialog);
        const auto* text = dialog->findChild<QTextEdit*>(QStringLiteral("ErrorEditBox"));
        ASSERT_TRUE(text);
        asked = text->toPlainText();
        dialog->reject(); // "Stop Checking"
    });
    form->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([&stop] { return stop.Ran(); }));
    EXPECT_EQ(asked, "The keyring did not give Korvel the password");
    EXPECT_FALSE(form->ConnectionMessageMemo->toPlainText().contains(QStringLiteral("Connecting to")));
    EXPECT_FALSE(form->CheckingIsOn()) << "Stop Checking was chosen";
    EXPECT_TRUE(form->Round().AccountAt(0).MailPassword.isEmpty());
    EXPECT_EQ(ini(), before);

    // The keyring takes nothing either: a new password goes to the file.
    ASSERT_TRUE(TypeAccountAndOk(*form));
    EXPECT_TRUE(ini().contains("POPPassword=" + scrambled_ + '\n')) << ini().toStdString();
    EXPECT_FALSE(ini().contains("POPPasswordStore"));
}

} // namespace
} // namespace korvel::test
