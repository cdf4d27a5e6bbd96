/*
 * Drives the account dialog through its boxes and buttons and compares the outcome in three
 * places: the bound account, the raw bytes of the settings file and the fake keyring. Constructing
 * an AccountPassword and then a form over the same account loads the file into the account and the
 * boxes, so a test writes its file first. From there a test edits boxes and clicks OK or Cancel.
 * Message texts are collected in shown_, while the question asked during a check is a real modal
 * box answered by a ModalDriver.
 */
#include "config/UserInformationForm.h"

#include "ModalDriver.h"
#include "base/MessageBox.h"
#include "base/Scrambler.h"
#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "keyring/AccountPassword.h"
#include "tests/config/UserInformationFormControls.h"
#include "tests/support/FakeSecretStore.h"

#include <gtest/gtest.h>

#include "tests/support/SettingsFileFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace korvel {
namespace {

// GoogleTest makes a new fixture object for each test, so account_ and shown_ start empty every
// time. The account and the keyring are members because the forms and password objects, locals of
// the test bodies, work on them and must end first.
class UserInformationFormTest : public ::testing::Test, protected SettingsFileFolder {
protected:
    // The starting file names no security, port or password store. Tests rely on such an account
    // reading as None with port 110; an empty file instead counts as a new account and starts at
    // SSL/TLS with 995.
    void SetUp() override
    {
        noKeyring_.Mode = test::FakeSecretStore::TMode::Absent;
        previousBox_ = SetMessageBoxHandler([this](const QString& text, const QString&) { shown_ << text; });
        // The password goes in scrambled because the loader is expected to turn this value back
        // into "old pw".
        writeRaw("[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPassword="
                 + ScrambleText("old pw", ScrambleKey()).toLatin1() + "\n");
    }
    void TearDown() override
    {
        // The handler set in SetUp captures this, so it must be gone before the fixture is
        // destroyed.
        SetMessageBoxHandler(previousBox_);
    }


    // Changes the boxes only. account_ and the file keep their old values until OK goes through,
    // which the Cancel tests depend on.
    void typeAccount(TUserInformationForm& form, const QString& host, const QString& user, const QString& password)
    {
        test::POPHostBox(form)->setText(host);
        test::UserNameBox(form)->setText(user);
        test::PasswordBox(form)->setText(password);
    }

    // Clicks OK while checking is on and answers the question with answer;
    // returns the question's text and caption.
    QStringList okWhileCheckingAnswered(TUserInformationForm& form, QMessageBox::StandardButton answer)
    {
        QStringList seen;
        // The driver has to exist before OK is clicked: the question is modal, so click() does not
        // return until the driver has answered it.
        test::ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            // Text and caption are read before the button is pressed, since pressing it ends the
            // box.
            seen << box->text() << box->windowTitle();
            box->button(answer)->click();
        });
        test::OkButton(form)->click();
        // Fails when no question came up at all. Callers that ignore the returned list, such as
        // the test that answers OK, rely on this check.
        EXPECT_TRUE(driver.Ran());
        return seen;
    }

    // Texts given to the message box handler, oldest first; the captions are dropped.
    QStringList shown_;
    MessageBoxHandler previousBox_;
    // No keyring on the bus: the password is kept in the file.
    test::FakeSecretStore noKeyring_;
    // The account the dialogs edit.
    TAccount account_;
};

TEST_F(UserInformationFormTest, LooksAsDesigned)
{
    // Declared before the form that receives it, so that it is destroyed after the form.
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    // The last argument tells the form whether a check is running. With false OK stores at once;
    // with true it asks first.
    TUserInformationForm form(account_, formPassword, [] { return false; });
    EXPECT_EQ(form.windowTitle(), "User Information ");
    // Fixed at the size its texts need, at least as wide as designed.
    EXPECT_GE(form.width(), 324);
    // Equal minimum and maximum sizes are what stop the user from resizing a Qt window. The exact
    // size depends on the fonts, so only the width has a lower bound here.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.size(), form.minimumSize());
    EXPECT_EQ(test::OkButton(form)->text(), "OK");
    EXPECT_EQ(test::CancelButton(form)->text(), "Cancel");
    EXPECT_EQ(form.HelpBtn()->text(), "?");
    QStringList captions;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        // These two labels carry text that changes with the account's state, so they are not
        // captions and need not be bold.
        if (label == test::PasswordPlaceLabel(form) || label == test::ProviderNoteLabel(form))
            continue;
        captions << label->text();
        EXPECT_TRUE(label->font().bold()) << qPrintable(label->text());
    }
    // The comparison includes the order, so adding or moving a caption in the form means changing
    // this list too.
    EXPECT_EQ(captions,
              (QStringList {"User Name", "Password", "Host Name", "Protocol", "Folders", "Security", "Port", "Sign In With", "Provider",
                            "Authorize", "Token URL", "Scope", "Client ID", "Client Secret"}));
    QStringList signIns;
    for (int row = 0; row < test::SignInBox(form)->count(); ++row)
        signIns << test::SignInBox(form)->itemText(row);
    // The order counts as well: other tests pick a row by casting a TSignIn value to int.
    EXPECT_EQ(signIns, (QStringList {"Password", "Browser (OAuth2)", "Password (SASL PLAIN)"}));
    EXPECT_EQ(test::ProviderBox(form)->itemText(test::ProviderBox(form)->count() - 1), "Other");
    // Plain text keeps Qt from guessing that a note is rich text and interpreting characters in it
    // as markup.
    EXPECT_EQ(test::ProviderNoteLabel(form)->textFormat(), Qt::PlainText);
    QStringList securities;
    for (int row = 0; row < test::SecurityBox(form)->count(); ++row)
        securities << test::SecurityBox(form)->itemText(row);
    EXPECT_EQ(securities, (QStringList{"None", "STARTTLS (STLS)", "SSL/TLS"}));
    // Port 0 cannot be connected to, so the box covers 1 up to the largest 16-bit number.
    EXPECT_EQ(test::PortBox(form)->minimum(), 1);
    EXPECT_EQ(test::PortBox(form)->maximum(), 65535);
}

TEST_F(UserInformationFormTest, LoaderFillsTheAccountAndTheBoxesWithoutShowingThePassword)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    // Nothing has called a load method here: constructing the two objects was enough to fill the
    // account.
    EXPECT_EQ(account_.MailServer, "pop.example");
    EXPECT_EQ(account_.MailUser, "alice");
    EXPECT_EQ(account_.MailPassword, "old pw");
    EXPECT_EQ(test::POPHostBox(form)->text(), "pop.example");
    EXPECT_EQ(test::UserNameBox(form)->text(), "alice");
    EXPECT_EQ(test::PasswordBox(form)->text(), "old pw");
    EXPECT_EQ(test::PasswordBox(form)->echoMode(), QLineEdit::Password);
    // One mask character for each of the six characters of "old pw", the space included; text()
    // above still returns the real password.
    EXPECT_EQ(test::PasswordBox(form)->displayText(), "******");
}

TEST_F(UserInformationFormTest, OkStoresTheAccountWithThePasswordScrambled)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    QString shownUser;
    QObject::connect(&form, &TUserInformationForm::UserNameChanged, [&](const QString& user) { shownUser = user; });
    form.show();
    // The leading blank in the user name is deliberate. It must survive unchanged into the signal
    // and into the file, where the line reads "POPUser= bob".
    typeAccount(form, "mail.example", " bob", "abc");
    test::OkButton(form)->click();

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(shownUser, " bob");
    EXPECT_EQ(account_.MailServer, "mail.example");
    EXPECT_EQ(account_.MailPassword, "abc");
    const QString scrambled = ScrambleText("abc", ScrambleKey());
    // Scrambling writes two characters for each one here: the three of "abc" become six, all in
    // upper case.
    EXPECT_EQ(scrambled.size(), 6);
    EXPECT_EQ(scrambled, scrambled.toUpper());
    // The whole file is compared, so this also shows that security and port are now written out
    // although the starting file lacked them, and that a plain POP3 password account gets no
    // sign-in or protocol lines.
    EXPECT_EQ(readRaw(), "[Settings]\nPOPHost=mail.example\nPOPUser= bob\nPOPPassword=" + scrambled.toLatin1()
                             + "\nPOPSecurity=0\nPOPPort=110\n");
    EXPECT_TRUE(shown_.isEmpty());
}

TEST_F(UserInformationFormTest, ANewUserChoosesOtherAndTypesTheProvidersAddresses)
{
    // An empty settings file stands for the first start, before any account exists.
    writeRaw("");
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    form.show();
    EXPECT_FALSE(test::AuthorizationUrlBox(form)->isEnabled());
    test::SignInBox(form)->setCurrentIndex(int(TSignIn::OAuth2));
    test::ProviderBox(form)->setCurrentIndex(test::ProviderBox(form)->count() - 1);
    // QComboBox sends activated only when a user picks a row, not on setCurrentIndex, so the test
    // sends it itself to imitate the choice.
    emit test::ProviderBox(form)->activated(test::ProviderBox(form)->count() - 1);
    // Signing in through the browser needs no typed password, so that box is closed while the five
    // provider boxes open for typing.
    EXPECT_FALSE(test::PasswordBox(form)->isEnabled());
    for (QLineEdit* box :
         {test::AuthorizationUrlBox(form), test::TokenUrlBox(form), test::ScopeBox(form), test::ClientIdBox(form), test::ClientSecretBox(form)})
        EXPECT_TRUE(box->isEnabled() && !box->isReadOnly());
    EXPECT_TRUE(test::ProviderNoteLabel(form)->text().isEmpty());
    typeAccount(form, "127.0.0.1", "alice", "");
    test::SecurityBox(form)->setCurrentIndex(int(TPopSecurity::None));
    test::AuthorizationUrlBox(form)->setText("http://127.0.0.1:8080/authorize");
    test::TokenUrlBox(form)->setText("http://127.0.0.1:8080/token");
    test::ScopeBox(form)->setText("mail");
    test::ClientIdBox(form)->setText("korvel");
    test::ClientSecretBox(form)->setText("s3cret");
    test::OkButton(form)->click();

    EXPECT_FALSE(form.isVisible());
    const QByteArray raw = readRaw();
    // The expected text stops after "OAuthClientSecret=" because the value that follows is not the
    // one typed. The secret must not appear in clear in the file, yet it has to read back as
    // "s3cret".
    EXPECT_TRUE(raw.contains("\nPOPSignIn=oauth2\nOAuthAuthorizationUrl=http://127.0.0.1:8080/authorize\n"
                             "OAuthTokenUrl=http://127.0.0.1:8080/token\nOAuthScope=mail\nOAuthClientId=korvel\n"
                             "OAuthClientSecret="))
        << raw.constData();
    EXPECT_FALSE(raw.contains("s3cret"));
    // Read back as the next start reads it: the same account, the same boxes.
    const TAccount saved = ReadAccountSettings(IniFile(path()));
    EXPECT_EQ(saved.SignIn, TSignIn::OAuth2);
    EXPECT_EQ(saved.OAuth,
              (TOAuthSettings {"http://127.0.0.1:8080/authorize", "http://127.0.0.1:8080/token", "mail", "korvel",
                               "s3cret"}));
    TUserInformationForm reloaded(account_, formPassword, [] { return false; });
    // The typed addresses belong to no preset, so the provider box has to come back on its last
    // row.
    EXPECT_EQ(test::ProviderBox(reloaded)->currentText(), "Other");
    EXPECT_EQ(test::ClientSecretBox(reloaded)->text(), "s3cret");
}

TEST_F(UserInformationFormTest, APresetFillsTheServerAndEndpointsAndSaysWhenItHasNoClientId)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    test::SignInBox(form)->setCurrentIndex(int(TSignIn::OAuth2));
    test::ProviderBox(form)->setCurrentIndex(0);
    emit test::ProviderBox(form)->activated(0);
    // The preset overwrites what the starting file gave: pop.example, security None and port 110.
    EXPECT_EQ(test::POPHostBox(form)->text(), "pop.gmail.com");
    EXPECT_EQ(test::SecurityBox(form)->currentIndex(), int(TPopSecurity::SslTls));
    EXPECT_EQ(test::PortBox(form)->value(), 995);
    EXPECT_EQ(test::TokenUrlBox(form)->text(), "https://oauth2.googleapis.com/token");
    // A preset's endpoints are locked, but the client ID below stays open for typing because the
    // user has to supply the one the preset lacks.
    EXPECT_TRUE(test::TokenUrlBox(form)->isReadOnly());
    // This build has no client ID for the provider: the note tells the user
    // what to do, in plain words.
    EXPECT_EQ(test::ProviderNoteLabel(form)->text(),
              "Korvel has no client ID for Google yet. Register Korvel as a desktop app with Google (the help tells "
              "how, step by step), then put the client ID Google gives you in Client ID.");
    EXPECT_FALSE(test::ClientIdBox(form)->isReadOnly());
}

TEST_F(UserInformationFormTest, PastedLineBreaksNeitherReachTheAccountNorSplitTheFile)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    form.show();
    test::POPHostBox(form)->clear();
    // The text is cut at the first line break, leaving "mail.example". Were the rest kept,
    // "[Other]" would begin a new section in the settings file, and the user name below would add
    // a second POPHost line.
    test::POPHostBox(form)->insert("mail.example\n[Other]");
    test::UserNameBox(form)->clear();
    test::UserNameBox(form)->insert("bob\r\nPOPHost=elsewhere");
    test::PasswordBox(form)->clear();
    test::PasswordBox(form)->insert("abc\n");
    test::OkButton(form)->click();

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(account_.MailServer, "mail.example");
    EXPECT_EQ(account_.MailUser, "bob");
    EXPECT_EQ(account_.MailPassword, "abc");
    EXPECT_EQ(readRaw(), "[Settings]\nPOPHost=mail.example\nPOPUser=bob\nPOPPassword="
                             + ScrambleText("abc", ScrambleKey()).toLatin1() + "\nPOPSecurity=0\nPOPPort=110\n");
}

TEST_F(UserInformationFormTest, ANewAccountStartsAtSslTlsAndEachSecurityBringsItsPort)
{
    writeRaw("");
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    EXPECT_EQ(test::SecurityBox(form)->currentText(), "SSL/TLS");
    EXPECT_EQ(test::PortBox(form)->value(), 995);
    // The port follows the row change itself, so no activated signal is needed. None and STARTTLS
    // both bring 110, because STLS starts on the plain port and then encrypts; SSL/TLS brings 995.
    test::SecurityBox(form)->setCurrentIndex(1);
    EXPECT_EQ(test::PortBox(form)->value(), 110);
    test::SecurityBox(form)->setCurrentIndex(2);
    EXPECT_EQ(test::PortBox(form)->value(), 995);
    test::SecurityBox(form)->setCurrentIndex(0);
    EXPECT_EQ(test::PortBox(form)->value(), 110);
}

TEST_F(UserInformationFormTest, AnImapAccountGetsImapsPortsItsFoldersAndThePresetsImapServer)
{
    writeRaw("");
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    form.show();
    EXPECT_EQ(test::ProtocolBox(form)->currentText(), "POP3");
    EXPECT_FALSE(test::FoldersBox(form)->isEnabled());

    // IMAP picked: its ports, and INBOX to watch.
    test::ProtocolBox(form)->setCurrentIndex(int(TMailProtocol::Imap));
    emit test::ProtocolBox(form)->activated(int(TMailProtocol::Imap));
    EXPECT_EQ(test::PortBox(form)->value(), 993) << "SSL/TLS";
    EXPECT_TRUE(test::FoldersBox(form)->isEnabled());
    EXPECT_EQ(test::FoldersBox(form)->text(), "INBOX");
    test::SecurityBox(form)->setCurrentIndex(int(TPopSecurity::Stls));
    // STARTTLS uses the plain IMAP port, as STLS does with POP3: 143 here against 110 there.
    EXPECT_EQ(test::PortBox(form)->value(), 143);

    // A preset fills the provider's IMAP server and scope.
    test::SignInBox(form)->setCurrentIndex(int(TSignIn::OAuth2));
    test::ProviderBox(form)->setCurrentIndex(1);
    emit test::ProviderBox(form)->activated(1);
    EXPECT_EQ(test::POPHostBox(form)->text(), "outlook.office365.com");
    // The preset's port replaces the 143 that STARTTLS had left in the box.
    EXPECT_EQ(test::PortBox(form)->value(), 993);
    EXPECT_TRUE(test::ScopeBox(form)->text().contains("IMAP.AccessAsUser.All")) << test::ScopeBox(form)->text().toStdString();
    // Back to POP3: the preset's POP3 server, port and scope.
    test::ProtocolBox(form)->setCurrentIndex(int(TMailProtocol::Pop3));
    emit test::ProtocolBox(form)->activated(int(TMailProtocol::Pop3));
    EXPECT_EQ(test::PortBox(form)->value(), 995);
    EXPECT_TRUE(test::ScopeBox(form)->text().contains("POP.AccessAsUser.All"));

    // Saved as IMAP with two folders, and back after a restart.
    test::SignInBox(form)->setCurrentIndex(int(TSignIn::Password));
    test::ProtocolBox(form)->setCurrentIndex(int(TMailProtocol::Imap));
    emit test::ProtocolBox(form)->activated(int(TMailProtocol::Imap));
    test::POPHostBox(form)->setText("imap.example");
    test::UserNameBox(form)->setText("alice");
    // The box holds INBOX, Lists\,work once C++ has read the doubled backslash. A bare comma
    // separates folders and a backslash before a comma makes it part of the name, so this is two
    // folders: "INBOX" and "Lists,work". The blank after the first comma is dropped on saving.
    test::FoldersBox(form)->setText("INBOX, Lists\\,work");
    test::OkButton(form)->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(readRaw().contains("\nMailProtocol=imap\nIMAPFolders=INBOX,Lists\\,work\n")) << readRaw().constData();
    const TAccount read = ReadAccountSettings(IniFile(path()));
    EXPECT_EQ(read.Protocol, TMailProtocol::Imap);
    EXPECT_EQ(read.ImapFolders, (QStringList {"INBOX", "Lists,work"}));
    // Nobody typed 993: the preset left 995 for POP3, and picking IMAP again changed it.
    EXPECT_EQ(read.MailPort, 993);

    // A fresh account with its own password object over the same file plays the part of the
    // restarted program.
    TAccount again;
    AccountPassword againPassword(IniFile(path()), noKeyring_, again);
    again = read;
    TUserInformationForm reloaded(again, againPassword, [] { return false; });
    reloaded.LoadSettingsFromIniForUserInformationForm();
    EXPECT_EQ(test::ProtocolBox(reloaded)->currentText(), "IMAP");
    // The box shows the folders in the form they have in the file, without the blank that was
    // typed and with the backslash kept.
    EXPECT_EQ(test::FoldersBox(reloaded)->text(), "INBOX,Lists\\,work");
    EXPECT_EQ(test::PortBox(reloaded)->value(), 993);
}

TEST_F(UserInformationFormTest, SecurityAndPortAreKeptAcrossARestartAndCancelPutsThemBack)
{
    {
        // The inner block ends the first form and its password object before account_ is reset
        // below.
        AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
        TUserInformationForm form(account_, formPassword, [] { return false; });
        EXPECT_EQ(test::SecurityBox(form)->currentText(), "None"); // an account from before
        EXPECT_EQ(test::PortBox(form)->value(), 110);
        form.show();
        test::SecurityBox(form)->setCurrentIndex(1);
        // The port is set after the security on purpose: choosing a security puts its standard
        // port into the box, so 1110 entered first would be replaced by 110.
        test::PortBox(form)->setValue(1110);
        test::OkButton(form)->click();
        EXPECT_EQ(account_.MailSecurity, TPopSecurity::Stls);
        EXPECT_EQ(account_.MailPort, 1110);
        EXPECT_TRUE(readRaw().endsWith("\nPOPSecurity=1\nPOPPort=1110\n")) << readRaw().constData();
    }
    // Emptied so that the values checked next can come only from the file.
    account_ = TAccount{};
    AccountPassword restartedPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm restarted(account_, restartedPassword, [] { return false; });
    EXPECT_EQ(test::SecurityBox(restarted)->currentText(), "STARTTLS (STLS)");
    EXPECT_EQ(test::PortBox(restarted)->value(), 1110);
    restarted.show();
    // This also moves the port to 995, so Cancel has two boxes to put back.
    test::SecurityBox(restarted)->setCurrentIndex(2);
    test::CancelButton(restarted)->click();
    EXPECT_EQ(test::SecurityBox(restarted)->currentText(), "STARTTLS (STLS)");
    // The saved port has to return, not the standard one: restoring the security alone would leave
    // 110 here.
    EXPECT_EQ(test::PortBox(restarted)->value(), 1110);
    EXPECT_EQ(account_.MailSecurity, TPopSecurity::Stls);
}

TEST_F(UserInformationFormTest, OkWhileCheckingAnsweredCancelChangesNothing)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return true; });
    form.show();
    const QByteArray before = readRaw();
    typeAccount(form, "new.example", "carol", "new pw");

    EXPECT_EQ(okWhileCheckingAnswered(form, QMessageBox::Cancel),
              (QStringList{"Changes won't take effect until the next check", "Korvel"}));
    // Refusing at the question returns the user to the open dialog with the typed text intact,
    // while the account and the file keep the old values.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(test::UserNameBox(form)->text(), "carol");
    EXPECT_EQ(account_.MailUser, "alice");
    EXPECT_EQ(account_.MailPassword, "old pw");
    EXPECT_EQ(readRaw(), before);
}

TEST_F(UserInformationFormTest, OkWhileCheckingAnsweredOkStores)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return true; });
    form.show();
    typeAccount(form, "new.example", "carol", "new pw");
    okWhileCheckingAnswered(form, QMessageBox::Ok);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(account_.MailUser, "carol");
    // Read from the file rather than from account_, to show that the save happened even though a
    // check was running.
    EXPECT_EQ(ReadAccountSettings(IniFile(path())).MailPassword, "new pw");
}

TEST_F(UserInformationFormTest, CancelPutsTheAccountBackIntoTheBoxes)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    form.show();
    // Taken after the form is built, so the comparison at the end covers only the typing and the
    // Cancel.
    const QByteArray before = readRaw();
    typeAccount(form, "x", "y", "z");
    test::CancelButton(form)->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(test::POPHostBox(form)->text(), "pop.example");
    EXPECT_EQ(test::UserNameBox(form)->text(), "alice");
    EXPECT_EQ(test::PasswordBox(form)->text(), "old pw");
    EXPECT_EQ(readRaw(), before);
}

TEST_F(UserInformationFormTest, RefusedWriteKeepsTheDialogOpenButUsesTheNewAccount)
{
    // A folder in place of the settings file makes the write fail.
    const QString folder = dir_.filePath("a-folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    AccountPassword formPassword(IniFile(folder), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    form.show();
    typeAccount(form, "h", "u", "p");
    test::OkButton(form)->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(shown_, QStringList{"Unable to write to " + folder});
    // The account takes the new values although nothing reached the disk, so a failed save must
    // not roll it back.
    EXPECT_EQ(account_.MailUser, "u");
    EXPECT_EQ(account_.MailPassword, "p");
}

TEST_F(UserInformationFormTest, OneLineSaysWhereThePasswordIsKept)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    EXPECT_EQ(test::PasswordPlaceLabel(form)->text(), "The password is kept scrambled in KORVEL.INI.");
    EXPECT_EQ(test::PasswordPlaceLabel(form)->textFormat(), Qt::PlainText);

    // The keyring starts answering only after the form has loaded the password from the file. OK
    // must then move it: the POPPassword line goes, and POPPasswordStore=keyring takes its place.
    noKeyring_.Mode = test::FakeSecretStore::TMode::Answers;
    form.show();
    test::OkButton(form)->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(test::PasswordPlaceLabel(form)->text(), "The password is kept in the desktop's keyring.");
    EXPECT_EQ(readRaw(), "[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPasswordStore=keyring\n"
                         "POPSecurity=0\nPOPPort=110\n");
    // The entry's name is made of user, host and port, so an account that changes its host needs
    // its password stored under a new name.
    EXPECT_EQ(noKeyring_.Entries.value("password:alice@pop.example:110"), "old pw");
}

TEST_F(UserInformationFormTest, OkWithAnUnchangedPasswordStillInTheKeyringWaitsForItAndMovesIt)
{
    writeRaw("[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPasswordStore=keyring\n");
    test::FakeSecretStore& keyring = noKeyring_;
    keyring.Mode = test::FakeSecretStore::TMode::Answers;
    // Answers are held back until AnswerAll, which lets the test look at the dialog halfway
    // through. One answer can raise the next request, the fetch being followed by a store, hence
    // the loop on Waiting() below.
    keyring.Deferred = true;
    keyring.Entries.insert("password:alice@pop.example:110", "kept pw");
    AccountPassword formPassword(IniFile(path()), keyring, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    form.show();
    // The keyring has not answered yet, so the box cannot show the password. OK must not take this
    // emptiness for a password the user has cleared.
    EXPECT_TRUE(test::PasswordBox(form)->text().isEmpty());
    test::POPHostBox(form)->setText("mail.example");
    test::OkButton(form)->click();
    EXPECT_FALSE(test::OkButton(form)->isEnabled()) << "OK waits for the keyring";
    EXPECT_FALSE(test::CancelButton(form)->isEnabled());

    // The keyring hands the password over, then stores it under the new host.
    while (keyring.Waiting() > 0)
        keyring.AnswerAll();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(account_.MailPassword, "kept pw");
    // The whole map is compared, so the entry for the old host must be gone and not merely joined
    // by the new one.
    EXPECT_EQ(keyring.Entries, (QMap<QString, QString>{{"password:alice@mail.example:110", "kept pw"}}));
    EXPECT_FALSE(readRaw().contains("POPPassword="));
}

TEST_F(UserInformationFormTest, OkWhenTheKeyringDoesNotGiveTheUnchangedPasswordSavesNothing)
{
    const QByteArray before = "[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPasswordStore=keyring\n";
    writeRaw(before);
    // Set before the password object is built, so its first request is refused as well.
    noKeyring_.Mode = test::FakeSecretStore::TMode::Refuses;
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    form.show();
    test::POPHostBox(form)->setText("mail.example");
    test::OkButton(form)->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(test::OkButton(form)->isEnabled());
    EXPECT_EQ(shown_, QStringList{"The keyring did not give Korvel the password"});
    // Saving the new host without the password would leave the file pointing to a keyring entry
    // for mail.example that does not exist, so the old file has to stay as it was.
    EXPECT_EQ(readRaw(), before);
    EXPECT_TRUE(account_.MailPassword.isEmpty());
}

TEST_F(UserInformationFormTest, EnterPressesTheFocusedButtonNotOk)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    int helpShown = 0;
    form.SetHelpAction([&] { ++helpShown; });
    const QByteArray before = readRaw();
    // Different from the stored account, so that an Enter wrongly taken as OK would show up in
    // account_ and in the file.
    typeAccount(form, "x", "y", "z");
    bool stillOpenAfterHelp = false;
    test::ModalDriver driver([&](QWidget* modal) {
        form.HelpBtn()->setFocus(Qt::TabFocusReason);
        test::PressKey(modal, Qt::Key_Return);
        // Noted inside the driver, because by the time exec() returns the dialog is closed either
        // way.
        stillOpenAfterHelp = modal->isVisible();
        test::CancelButton(form)->setFocus(Qt::TabFocusReason);
        // This second Enter lands on Cancel and ends exec() with Rejected.
        test::PressKey(modal, Qt::Key_Return);
    });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(helpShown, 1);
    EXPECT_TRUE(stillOpenAfterHelp);
    EXPECT_EQ(account_.MailUser, "alice");
    EXPECT_EQ(test::UserNameBox(form)->text(), "alice");
    EXPECT_EQ(readRaw(), before);
}

TEST_F(UserInformationFormTest, HelpButtonRunsTheHelpAction)
{
    AccountPassword formPassword(IniFile(path()), noKeyring_, account_);
    TUserInformationForm form(account_, formPassword, [] { return false; });
    int helpShown = 0;
    form.SetHelpAction([&] { ++helpShown; });
    // The form is never shown here: click() runs the action on a hidden dialog too.
    form.HelpBtn()->click();
    EXPECT_EQ(helpShown, 1);
}

} // namespace
} // namespace korvel
