// Korvel where the desktop's keyring does not help: a session bus with no
// Secret Service on it keeps KORVEL.INI exactly as without a keyring;
// a locked GNOME Keyring with no prompter to unlock it ends a check in the
// error dialog before any connection, and makes the account dialog keep
// the password in the file; a GNOME Keyring with no default keyring asks
// the user to make one once, and after a cancel the password stays in the
// file, as the dialog says.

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
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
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

// GNOME Keyring's prompter (the window that asks for a new keyring's
// password) as a user who closes it at once: every prompt is counted and
// refused.
class CancellingPrompter : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.keyring.internal.Prompter")

public:
    bool Register()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(QStringLiteral("/org/gnome/keyring/Prompter"), this,
                                  QDBusConnection::ExportScriptableSlots)
            && bus.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
    }
    ~CancellingPrompter() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
        bus.unregisterObject(QStringLiteral("/org/gnome/keyring/Prompter"));
    }

    int Prompts = 0;

public slots:
    Q_SCRIPTABLE void BeginPrompting(const QDBusObjectPath&, const QDBusMessage& call)
    {
        ++Prompts;
        call.setDelayedReply(true);
        QDBusConnection::sessionBus().send(call.createErrorReply(QDBusError::AccessDenied, QStringLiteral("cancelled")));
    }
};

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

TEST_F(KeyringRefusedTest, AKeyringWithNoDefaultAsksOnceAndAfterACancelThePasswordStaysInTheFileAsTheDialogSays)
{
    CancellingPrompter prompter;
    ASSERT_TRUE(prompter.Register());
    ASSERT_TRUE(keyring_->StartKeyringWithoutKeyrings()) << keyring_->ErrorText().toStdString();

    auto form = Start();
    ASSERT_TRUE(TypeAccountAndOk(*form));
    ASSERT_EQ(prompter.Prompts, 1) << "the keyring asked for a default keyring";
    EXPECT_TRUE(ini().contains("POPPassword=" + scrambled_ + '\n')) << ini().toStdString();
    const QString kept = QStringLiteral("The keyring was not opened, so the password is kept scrambled in KORVEL.INI.");
    EXPECT_EQ(test::PasswordPlaceLabel(form->UserInformationForm())->text(), kept);

    // Each later OK, whatever it changes, keeps the password in the file without asking again.
    for (const QString& password : {QStringLiteral("typed pw"), QStringLiteral("second pw")}) {
        TUserInformationForm& dialog = form->UserInformationForm();
        dialog.show();
        test::PasswordBox(dialog)->setText(password);
        test::OkButton(dialog)->click();
        ASSERT_TRUE(WaitUntil([&dialog] { return !dialog.isVisible(); }));
        EXPECT_TRUE(ini().contains("POPPassword=" + ScrambleText(password, ScrambleKey()).toLatin1() + '\n'));
        EXPECT_EQ(test::PasswordPlaceLabel(dialog)->text(), kept);
    }
    EXPECT_EQ(prompter.Prompts, 1);
    EXPECT_FALSE(ini().contains("POPPasswordStore"));
}

} // namespace
} // namespace korvel::test

#include "KeyringRefusedTest.moc"
