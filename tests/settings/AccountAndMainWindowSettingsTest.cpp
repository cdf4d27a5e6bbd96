/*
 * Exercises reading and writing of the settings file: the accounts, the values the main window
 * needs and the keys written at exit. Tests put bytes into a file or let a writer do it, then
 * compare the raw content, the values read back, or both. The first account shares [Settings] with
 * the application's own keys, while further ones have [AccountN] sections, so several tests check
 * that one writer leaves another's lines alone. Writes are also made to fail, by a limit on file
 * size or by a path that is a folder, to show that the error names the path and the old content
 * stays.
 */
#include "settings/AccountSettings.h"
#include "settings/MainWindowSettings.h"
#include "settings/SettingsOptions.h"

#include "base/Scrambler.h"

#include <gtest/gtest.h>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/SettingsFileFolder.h"

#include <QFile>
#include <QRegularExpression>

namespace korvel {
namespace {

// The file helpers path(), readRaw(), writeRaw() and dir_ come from SettingsFileFolder. Protected
// inheritance is enough for the tests, because TEST_F makes each of them a subclass.
class SettingsFileTest : public ::testing::Test, protected SettingsFileFolder {
protected:
};

TEST(ScrambleKeyTest, IsFortyFiveUpperCaseLettersAndDigits)
{
    // A key of another length, or one with a lower-case letter, fails the match and is printed.
    // Passwords are scrambled with this key, so a changed key would make stored ones unreadable.
    EXPECT_TRUE(QRegularExpression("^[A-Z0-9]{45}$").match(ScrambleKey()).hasMatch()) << qPrintable(ScrambleKey());
}

TEST_F(SettingsFileTest, AccountRoundTripsWithThePasswordScrambled)
{
    IniFile ini(path());
    // Only server, user and password are given. The security and port in the expected layout are
    // therefore the defaults of TAccount: 0 and 110.
    const TAccount account {"pop.example", "alice", "abc"};
    ASSERT_TRUE(WriteAccountSettings(ini, account).Succeeded());

    const QByteArray content = readRaw();
    // The pattern is anchored at both ends, so it pins the key order and allows no extra line. The
    // scrambled password takes two hex digits per character: "abc" gives six.
    const QRegularExpression layout("^\\[Settings\\]\nPOPHost=pop\\.example\nPOPUser=alice\nPOPPassword=([0-9A-F]{6})\n"
                                    "POPSecurity=0\nPOPPort=110\n$");
    EXPECT_TRUE(layout.match(QString::fromUtf8(content)).hasMatch()) << content.constData();
    // The hex digits are upper case, so lower-case "abc" could not turn up by chance: finding it
    // would mean the password was written in clear.
    EXPECT_FALSE(content.contains("abc"));

    const TAccount read = ReadAccountSettings(ini);
    EXPECT_EQ(read.MailServer, "pop.example");
    EXPECT_EQ(read.MailUser, "alice");
    EXPECT_EQ(read.MailPassword, "abc");
}

TEST_F(SettingsFileTest, FurtherAccountsLiveInTheirOwnSectionsWithTheSameKeysAndAName)
{
    IniFile ini(path());
    ASSERT_TRUE(WriteAccountSettings(ini, TAccount {"pop.home", "alice", "abc"}).Succeeded());
    // Kept to show below that adding accounts leaves the first one's bytes as they were.
    const QByteArray firstOnly = readRaw();
    TAccount work {"pop.work", "bob", "xyz", TPopSecurity::SslTls, 995};
    work.Name = "work";
    ASSERT_TRUE(WriteAccountSettings(ini, work, TPasswordPlace::SettingsFile, AccountSection(2)).Succeeded());
    // With the keyring as password place, the section gets POPPasswordStore=keyring and no
    // POPPassword line. This account has no name either, so its Name line is missing too.
    ASSERT_TRUE(WriteAccountSettings(ini, TAccount {"pop.club", "carol", ""}, TPasswordPlace::Keyring, AccountSection(3)).Succeeded());

    // The first account's lines are untouched; the others follow in sections of their own.
    const QByteArray content = readRaw();
    EXPECT_TRUE(content.startsWith(firstOnly)) << content.constData();
    // No anchor at the end: the pattern checks how the two sections follow each other and stops
    // before the security and port lines of Account3.
    const QRegularExpression layout("\n\\[Account2\\]\nName=work\nPOPHost=pop\\.work\nPOPUser=bob\n"
                                    "POPPassword=[0-9A-F]{6}\nPOPSecurity=2\nPOPPort=995\n\\[Account3\\]\n"
                                    "POPHost=pop\\.club\nPOPUser=carol\nPOPPasswordStore=keyring\n");
    EXPECT_TRUE(layout.match(QString::fromUtf8(content)).hasMatch()) << content.constData();

    EXPECT_EQ(AccountNumbers(ini), (QList<int> {1, 2, 3}));
    // The lowest unused number is handed out: 4 while 1 to 3 are taken, and 2 again once the
    // second account has been removed.
    EXPECT_EQ(FreeAccountNumber(ini), 4);
    const TAccount read = ReadAccountSettings(ini, AccountSection(2));
    EXPECT_EQ(read.MailServer, "pop.work");
    EXPECT_EQ(read.MailPassword, "xyz");
    EXPECT_EQ(read.MailSecurity, TPopSecurity::SslTls);
    EXPECT_EQ(read.Name, "work");
    EXPECT_EQ(ReadPasswordPlace(ini, AccountSection(3)), TPasswordPlace::Keyring);
    // The first account was saved without a name, and the name in [Account2] must not show up for
    // it.
    EXPECT_EQ(ReadAccountSettings(ini).Name, "");

    // Removing the second frees its number; removing the first lets the
    // next one take its place, password place and all.
    ASSERT_TRUE(RemoveAccountSettings(ini, 2).Succeeded());
    EXPECT_EQ(AccountNumbers(ini), (QList<int> {1, 3}));
    EXPECT_EQ(FreeAccountNumber(ini), 2);
    EXPECT_FALSE(readRaw().contains("pop.work"));
    // Moving 3 to 1 writes the account over the first one in [Settings] and removes [Account3], so
    // a single account is left.
    ASSERT_TRUE(MoveAccountSettings(ini, 3, 1).Succeeded());
    EXPECT_EQ(AccountNumbers(ini), (QList<int> {1}));
    EXPECT_EQ(ReadAccountSettings(ini).MailServer, "pop.club");
    EXPECT_EQ(ReadPasswordPlace(ini), TPasswordPlace::Keyring);
    // The old first account had a scrambled password in this section. The move has to take that
    // line away, since the account now in its place keeps its password in the keyring.
    EXPECT_FALSE(readRaw().contains("POPPassword="));
    // The first account cannot be removed on its own, as its section is [Settings] itself. It is
    // replaced through a move instead.
    EXPECT_FALSE(RemoveAccountSettings(ini, 1).Succeeded());
}

TEST_F(SettingsFileTest, OnlyAccountSectionsSpelledByTheirNumberCountAndNumbersAreBounded)
{
    // [account2] counts because case does not matter, and the repeated [Account5] counts once.
    // Leading zeros, a sign, 0, 100 and a plural do not make an account. The list comes back
    // sorted: 1, 2, 5, 99.
    writeRaw("[Settings]\nPOPHost=a\n[Account5]\n[account2]\n[Account02]\n[Account+3]\n[Account1]\n[Account0]\n"
             "[Account99]\n[Account100]\n[Accounts]\n[Account5]\n");
    IniFile ini(path());
    EXPECT_EQ(AccountNumbers(ini), (QList<int> {1, 2, 5, 99}));
    QByteArray full("[Settings]\n");
    // Starts at 2 because number 1 is [Settings], which counts here even though it holds no keys.
    for (int n = 2; n <= kHighestAccountNumber; ++n)
        full += "[Account" + QByteArray::number(n) + "]\n";
    writeRaw(full);
    EXPECT_EQ(AccountNumbers(ini).size(), kHighestAccountNumber);
    // Zero means that no number is free. No account has that number, so a caller must check for it
    // before building a section name.
    EXPECT_EQ(FreeAccountNumber(ini), 0);
}

// A file edited by hand may hold an account's section twice, spelled in
// either case: it is one account, and removing it leaves nothing of it.
TEST_F(SettingsFileTest, AnAccountWhoseSectionIsWrittenTwiceIsOneAccountAndGoesWhole)
{
    constexpr rlim_t kLimit = 2048;
    // The padding comment alone is as long as the limit used below, so any rewrite that keeps this
    // section must run into it.
    const QByteArray kept = "[Settings]\nPOPHost=pop.home\n; " + QByteArray(kLimit, 'x') + "\n";
    const QByteArray third = "[Account3]\nPOPHost=pop.club\n";
    // The two spellings stand on either side of [Account3], so a removal that took one block of
    // lines would leave the second copy behind.
    writeRaw(kept + "[Account2]\nPOPHost=pop.work\nPOPUser=bob\n" + third
             + "[account2]\nPOPHost=pop.other\nName=work\n");
    IniFile ini(path());
    EXPECT_EQ(AccountNumbers(ini), (QList<int> {1, 2, 3}));
    const TAccount work = ReadAccountSettings(ini, AccountSection(2));
    // The reader treats both sections as one: the first POPHost wins over the later one, and the
    // name comes from the second section because the first has none.
    EXPECT_EQ(work.MailServer, "pop.work");
    EXPECT_EQ(work.Name, "work");

    // A removal the disk cuts short fails with the path and leaves the whole old file.
    const QByteArray before = readRaw();
    {
        // In force until the block closes. The same removal succeeds afterwards, which shows that
        // only the limit made it fail.
        test::FileSizeLimit limit(kLimit);
        const Outcome removed = RemoveAccountSettings(ini, 2);
        EXPECT_FALSE(removed.Succeeded());
        EXPECT_EQ(removed.Text(), "Unable to write to " + path());
    }
    EXPECT_EQ(readRaw(), before);

    ASSERT_TRUE(RemoveAccountSettings(ini, 2).Succeeded());
    // Comparing all bytes shows that both copies are gone and that the comment line and [Account3]
    // are unchanged.
    EXPECT_EQ(readRaw(), kept + third);
    EXPECT_EQ(AccountNumbers(ini), (QList<int> {1, 3}));
}

// The label falls back step by step: the name if there is one, then user@host, and the number only
// when the account is empty. The number passed in does not show in the first two.
TEST(AccountLabelTest, NameElseUserAtHostElseNumber)
{
    TAccount home {"pop.x", "al", ""};
    home.Name = "home";
    EXPECT_EQ(AccountLabel(home, 2), "home");
    EXPECT_EQ(AccountLabel(TAccount {"pop.x", "al", ""}, 2), "al@pop.x");
    EXPECT_EQ(AccountLabel(TAccount {}, 3), "Account 3");
}

TEST_F(SettingsFileTest, MissingAccountIsEmptyAndEmptyPasswordIsAnEmptyValue)
{
    IniFile ini(path());
    // Nothing has been written yet, so the file does not exist. Reading it yields an empty
    // account, not an error.
    EXPECT_TRUE(ReadAccountSettings(ini).isEmpty());
    ASSERT_TRUE(WriteAccountSettings(ini, TAccount {"h", "u", ""}).Succeeded());
    // An empty password is stored as a key with an empty value, which reads back as an empty
    // password.
    EXPECT_TRUE(readRaw().contains("\nPOPPassword=\n"));
    EXPECT_EQ(ReadAccountSettings(ini).MailPassword, "");
}

TEST_F(SettingsFileTest, AHandWrittenSignInIsReadAndAnUnknownOneIsAPassword)
{
    // " OAuth2 " shows that blanks and case do not matter. The \r after "korvel" is no line end
    // for the reader, so "POPSignIn=plain" is part of the client id's value. That value is cut at
    // the \r: the id is "korvel" and the sign-in stays OAuth2.
    writeRaw("[Settings]\nPOPHost=127.0.0.1\nPOPUser=alice\nPOPSignIn= OAuth2 \n"
             "OAuthAuthorizationUrl=http://127.0.0.1:8080/authorize\nOAuthTokenUrl=http://127.0.0.1:8080/token\n"
             "OAuthScope=mail offline\nOAuthClientId=korvel\rPOPSignIn=plain\n");
    TAccount read = ReadAccountSettings(IniFile(path()));
    EXPECT_EQ(read.SignIn, TSignIn::OAuth2);
    EXPECT_EQ(read.OAuth,
              (TOAuthSettings {"http://127.0.0.1:8080/authorize", "http://127.0.0.1:8080/token", "mail offline",
                               "korvel", ""}));
    for (const char* value : {"plain", "PLAIN"}) {
        writeRaw(QByteArray("[Settings]\nPOPSignIn=") + value + "\n");
        EXPECT_EQ(ReadAccountSettings(IniFile(path())).SignIn, TSignIn::Plain) << value;
    }
    // An empty, unknown or numeric value falls back to the password sign-in, so a typing mistake
    // in the file does not select one of the other ways.
    for (const char* value : {"", "kerberos", "1"}) {
        writeRaw(QByteArray("[Settings]\nPOPSignIn=") + value + "\n");
        EXPECT_EQ(ReadAccountSettings(IniFile(path())).SignIn, TSignIn::Password) << value;
    }
}

TEST_F(SettingsFileTest, SignInSecretsLongerThanTheKeyRoundTripScrambledUpToTheirLimit)
{
    IniFile ini(path());
    TAccount account {"pop.example", "alice", ""};
    account.SignIn = TSignIn::OAuth2;
    // At 100 characters the secret is longer than the 45-character key, so the scrambling has to
    // work beyond the key's end.
    account.OAuth.ClientSecret = QString(100, u'c');
    ASSERT_TRUE(WriteAccountSettings(ini, account).Succeeded());
    EXPECT_FALSE(readRaw().contains("ccc"));
    EXPECT_EQ(ReadAccountSettings(ini).OAuth.ClientSecret, account.OAuth.ClientSecret);

    // The longest the file holds round-trips; a longer one is not written
    // at all (a cut token would be a wrong one), and the one kept stays.
    QString token;
    // Builds the text past the limit and then cuts it, so its length is exactly
    // kMaxFileSecretChars. One more character in front makes the refused one below.
    while (token.size() < kMaxFileSecretChars)
        token += QStringLiteral("rt-0123456789_ABC.");
    token.truncate(kMaxFileSecretChars);
    ASSERT_TRUE(WriteFileSecret(ini, QStringLiteral("OAuthRefreshToken"), token).Succeeded());
    EXPECT_FALSE(readRaw().contains("rt-0123"));
    EXPECT_EQ(ReadFileSecret(ini, QStringLiteral("OAuthRefreshToken")), token);
    EXPECT_FALSE(WriteFileSecret(ini, QStringLiteral("OAuthRefreshToken"), u'x' + token).Succeeded());
    // The refused write must have happened before anything in the file was touched: the earlier
    // token is still there in full.
    EXPECT_EQ(ReadFileSecret(ini, QStringLiteral("OAuthRefreshToken")), token);
    // An empty secret takes the key away.
    ASSERT_TRUE(WriteFileSecret(ini, QStringLiteral("OAuthRefreshToken"), QString()).Succeeded());
    EXPECT_FALSE(readRaw().contains("OAuthRefreshToken"));
}

TEST_F(SettingsFileTest, AHandEditedLineBreakKeepsEachAccountValueToItsFirstLine)
{
    // A CR inside a line is no line end to the file's reader, so it reaches
    // the value; every account value goes into a POP3 command.
    const QByteArray password = ScrambleText(QStringLiteral("pw\rDELE 1"), ScrambleKey()).toLatin1();
    // Host and user hold the \r in plain sight, while the password's shows up only after
    // unscrambling. Its cut must therefore come after that step: "pw\rDELE 1" is read as "pw".
    // Left whole, such a value could add a second line to a command.
    writeRaw("[Settings]\nPOPHost=pop.example\rx\nPOPUser=alice\rDELE 1\nPOPPassword=" + password + "\n");
    const TAccount read = ReadAccountSettings(IniFile(path()));
    EXPECT_EQ(read.MailServer, "pop.example");
    EXPECT_EQ(read.MailUser, "alice");
    EXPECT_EQ(read.MailPassword, "pw");
    // The main window reads the user name through its own function, which has to make the same
    // cut.
    EXPECT_EQ(ReadMainWindowSettings(IniFile(path())).popUser, "alice");
}

TEST_F(SettingsFileTest, SecurityAndPortAreWrittenAfterTheAccountAndReadBack)
{
    IniFile ini(path());
    TAccount account {"pop.example", "alice", "abc"};
    account.MailSecurity = TPopSecurity::Stls;
    // Not the usual port for STLS, which is 110. Reading 1110 back shows that the stored value is
    // used and not a default.
    account.MailPort = 1110;
    ASSERT_TRUE(WriteAccountSettings(ini, account).Succeeded());
    EXPECT_TRUE(readRaw().endsWith("\nPOPSecurity=1\nPOPPort=1110\n")) << readRaw().constData();
    const TAccount read = ReadAccountSettings(ini);
    EXPECT_EQ(read.MailSecurity, TPopSecurity::Stls);
    EXPECT_EQ(read.MailPort, 1110);
}

// One content of the file and the security and port that must be read from it.
struct SecurityCase {
    const char* name;
    // A null array means that no file is written at all, which is not the same as an empty file.
    QByteArray content;
    TPopSecurity security;
    int port;
};

class SecurityReadTest : public SettingsFileTest, public ::testing::WithParamInterface<SecurityCase> { };

TEST_P(SecurityReadTest, SecurityAndPortComeFromTheFileOrItsAge)
{
    // isNull() and not isEmpty(): only the "NoFile" case, made with QByteArray(), leaves the file
    // out.
    if (!GetParam().content.isNull())
        writeRaw(GetParam().content);
    const TAccount read = ReadAccountSettings(IniFile(path()));
    EXPECT_EQ(read.MailSecurity, GetParam().security);
    EXPECT_EQ(read.MailPort, GetParam().port);
}

// An account with neither security nor port. The cases append their lines to it, and these land in
// [Settings] because it is the only section.
const QByteArray kAccount = "[Settings]\nPOPHost=pop.example\nPOPUser=alice\nPOPPassword=\n";

// A missing or impossible port is derived from protocol and security: 110 or 995 for POP3, 143 or
// 993 for IMAP, where the higher one goes with SslTls. Valid ports run from 1 to 65535. A missing
// POPSecurity depends on the account: with POP3 account lines it is None, with IMAP it is Stls,
// and without an account it is SslTls, even if the file holds other settings.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecurityReadTest,
    ::testing::Values(
        // Files from before secure connections keep working as they did.
        SecurityCase {"AccountWithoutTheKeys", kAccount, TPopSecurity::None, 110},
        // A new account starts secure.
        SecurityCase {"NoFile", QByteArray(), TPopSecurity::SslTls, 995},
        SecurityCase {"NoAccount", "[Settings]\nPlayASound=1\n", TPopSecurity::SslTls, 995},
        SecurityCase {"None", kAccount + "POPSecurity=0\nPOPPort=2110\n", TPopSecurity::None, 2110},
        SecurityCase {"Stls", kAccount + "POPSecurity=1\n", TPopSecurity::Stls, 110},
        SecurityCase {"SslTls", kAccount + "POPSecurity=2\n", TPopSecurity::SslTls, 995},
        // A value Korvel does not know never means clear text.
        SecurityCase {"UnknownNumber", kAccount + "POPSecurity=7\n", TPopSecurity::SslTls, 995},
        SecurityCase {"Word", kAccount + "POPSecurity=tls\n", TPopSecurity::SslTls, 995},
        // Impossible ports give the security's usual one.
        SecurityCase {"PortZero", kAccount + "POPSecurity=1\nPOPPort=0\n", TPopSecurity::Stls, 110},
        SecurityCase {"PortTooBig", kAccount + "POPSecurity=2\nPOPPort=65536\n", TPopSecurity::SslTls, 995},
        SecurityCase {"HighestPort", kAccount + "POPSecurity=2\nPOPPort=65535\n", TPopSecurity::SslTls, 65535},
        SecurityCase {"PortWord", kAccount + "POPPort=pop\n", TPopSecurity::None, 110},
        // An IMAP account starts with STARTTLS, and its ports are IMAP's.
        SecurityCase {"Imap", kAccount + "MailProtocol=imap\n", TPopSecurity::Stls, 143},
        SecurityCase {"ImapTls", kAccount + "MailProtocol=IMAP\nPOPSecurity=2\n", TPopSecurity::SslTls, 993},
        SecurityCase {"ImapBadPort", kAccount + "MailProtocol=imap\nPOPSecurity=0\nPOPPort=0\n", TPopSecurity::None, 143}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the main window's reader --------------------------------------------

struct MainWindowCase {
    const char* name;
    QByteArray content;
    // Expected index of the check interval. The valid ones are 0 to 4.
    int row;
    bool displayConnectionStatus;
};

class MainWindowReadTest : public SettingsFileTest, public ::testing::WithParamInterface<MainWindowCase> { };

// A bad row goes back to 0 and not to the nearest valid one, so 5 gives 0 and not 4.
TEST_P(MainWindowReadTest, ClampsTheIntervalRowAndDefaults)
{
    writeRaw(GetParam().content);
    const MainWindowSettings settings = ReadMainWindowSettings(IniFile(path()));
    EXPECT_EQ(settings.checkIntervalRow, GetParam().row);
    EXPECT_EQ(settings.displayConnectionStatus, GetParam().displayConnectionStatus);
}

// Numbers may be written in hex with 0x or $, so "0x3" and "$3" both give row 3. For the status
// flag 0 is false and another number such as 2 is true, while a word like "no" is not a number and
// leaves the default, true.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowReadTest,
    ::testing::Values(MainWindowCase {"EmptyFile", "", 0, true},
                      MainWindowCase {"LastRow", "[Settings]\nMailCheckTimerInterVal=4\n", 4, true},
                      MainWindowCase {"OnePastTheEnd", "[Settings]\nMailCheckTimerInterVal=5\n", 0, true},
                      MainWindowCase {"Negative", "[Settings]\nMailCheckTimerInterVal=-1\n", 0, true},
                      MainWindowCase {"Junk", "[Settings]\nMailCheckTimerInterVal=often\n", 0, true},
                      MainWindowCase {"ZeroXHex", "[Settings]\nMailCheckTimerInterVal=0x3\n", 3, true},
                      MainWindowCase {"DollarHex", "[Settings]\nMailCheckTimerInterVal=$3\n", 3, true},
                      MainWindowCase {"StatusHidden", "[Settings]\nDisplayConnectionStatus=0\n", 0, false},
                      MainWindowCase {"StatusTwoIsTrue", "[Settings]\nDisplayConnectionStatus=2\n", 0, true},
                      MainWindowCase {"StatusJunkIsDefault", "[Settings]\nDisplayConnectionStatus=no\n", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, MainWindowReadsTheUserName)
{
    // The blanks around the name are not part of it.
    writeRaw("[Settings]\nPOPUser= bob \n");
    EXPECT_EQ(ReadMainWindowSettings(IniFile(path())).popUser, "bob");
    // This file was never created: the reader gives an empty name and does not fail.
    EXPECT_EQ(ReadMainWindowSettings(IniFile(dir_.filePath("none.ini"))).popUser, "");
}

// ---- the exit writer -----------------------------------------------------

TEST_F(SettingsFileTest, ExitWriterPutsTheThirteenKeysInOrder)
{
    PlainSettingsOptions options;
    options.readMessageSummaryAloud = false;
    options.playASound = true;
    options.displayMessageSummary = true;
    options.connectUsingLAN = true;
    options.disableCheckingWhenDisconnected = true;
    options.automaticallyDisconnectAfterChecking = false;
    // -1 has to reach the file as it is, as the last line of the expected text shows.
    options.dialUpEntryIndex = -1;
    options.dockTheApplication = true; // only the settings dialog's OK stores it

    ApplicationSettings settings;
    settings.doNotShowWarningAgain = true;
    settings.displayConnectionStatus = false;
    settings.currentSelectedEngine = 2;
    settings.pitch = 65535;
    settings.speed = -7;
    settings.mailCheckTimerInterval = 3;
    // Seven of the thirteen keys come from the options through this call. The other six are the
    // members set directly above.
    TakeSettingsOptions(settings, options);

    IniFile ini(path());
    ASSERT_TRUE(WriteApplicationSettings(ini, settings).Succeeded());
    // Compares the whole file, so order, spelling and number of keys are fixed, and a docking key
    // would be noticed. Key names such as "Spped" are part of the file format: under another
    // spelling, values in existing files would no longer be found.
    EXPECT_EQ(readRaw(),
              "[Settings]\n"
              "DoNotShowWarningAgain=1\n"
              "ReadMessageSummaryALoud=0\n"
              "PlayASound=1\n"
              "DisplayMessageSummary=1\n"
              "DisplayConnectionStatus=0\n"
              "DisableCheckingWhenDisconnected=1\n"
              "AutoDisconnectAfterChecking=0\n"
              "ConnectOverALAN=1\n"
              "CurrentSelectedEngine=2\n"
              "Pitch=65535\n"
              "Spped=-7\n"
              "MailCheckTimerInterVal=3\n"
              "DialUpConnectionToUse=-1\n");
}

TEST_F(SettingsFileTest, ExitWriterRewritesKeysInPlaceAndKeepsTheRest)
{
    // The lower-case "spped" tests that keys are found regardless of case. The host and the
    // docking key are not the exit writer's and must stay.
    writeRaw("[Settings]\nPOPHost=h\nspped=1\nDockToTheTaskBarAfterStartsCkeckingMail=1\n");
    IniFile ini(path());
    ASSERT_TRUE(WriteApplicationSettings(ini, ApplicationSettings {}).Succeeded());
    const QByteArray content = readRaw();
    // The old line keeps its place but takes the writer's spelling and the new value 0. Keys the
    // file did not have yet come after these lines.
    EXPECT_TRUE(content.startsWith("[Settings]\nPOPHost=h\nSpped=0\nDockToTheTaskBarAfterStartsCkeckingMail=1\n"))
        << content.constData();
    // A second "Spped" would mean that the key had been appended instead of replaced.
    EXPECT_EQ(content.count("Spped"), 1);
}

TEST_F(SettingsFileTest, AnExitWriteCutShortByTheDiskKeepsTheAccountAndIsShown)
{
    constexpr rlim_t kLimit = 2048;
    IniFile ini(path());
    ASSERT_TRUE(WriteAccountSettings(ini, TAccount {"pop.example", "alice", "secret"}).Succeeded());
    // The padding comment makes the file longer than the limit. The exit writer keeps foreign
    // lines, so its new version cannot fit either.
    writeRaw(readRaw() + "; " + QByteArray(kLimit, 'x') + "\n");
    const QByteArray before = readRaw();

    {
        test::FileSizeLimit limit(kLimit);
        const Outcome written = WriteApplicationSettings(ini, ApplicationSettings {});
        EXPECT_FALSE(written.Succeeded());
        EXPECT_EQ(written.Text(), "Unable to write to " + path());
    }
    // The whole old file must survive, since the account sits in the same section as the keys
    // being written. A half-written file would cost the user the login data.
    EXPECT_EQ(readRaw(), before);
    EXPECT_EQ(ReadAccountSettings(ini).MailPassword, "secret");
}

TEST_F(SettingsFileTest, RefusedWritesFailWithThePath)
{
    IniFile ini(dir_.path()); // a folder cannot be replaced by a file
    // The three writers must report the failure in the same way, with the path in the text. The
    // move is refused too, although there is no second account to move.
    for (const Outcome& written : {WriteApplicationSettings(ini, ApplicationSettings {}),
                                   WriteAccountSettings(ini, TAccount {"h", "u", "p"}),
                                   MoveAccountSettings(ini, 2, 1)}) {
        EXPECT_FALSE(written.Succeeded());
        EXPECT_EQ(written.Text(), "Unable to write to " + dir_.path());
    }
}

TEST_F(SettingsFileTest, AnImapAccountKeepsItsProtocolAndFoldersAndAPop3SectionHasNeither)
{
    IniFile ini(path());
    TAccount pop {"pop.example", "alice", "abc"};
    ASSERT_TRUE(WriteAccountSettings(ini, pop).Succeeded());
    const QByteArray popOnly = readRaw();
    // A POP3 account is recognised by the absence of MailProtocol, so its section looks just like
    // one written before IMAP was known.
    EXPECT_FALSE(popOnly.contains("MailProtocol")) << popOnly.constData();
    EXPECT_FALSE(popOnly.contains("IMAPFolders"));

    TAccount imap {"imap.example", "bob", "xyz", TPopSecurity::SslTls, 993};
    imap.Protocol = TMailProtocol::Imap;
    // The comma separates folders in the file and the backslash escapes, so names holding either
    // one test the quoting.
    imap.ImapFolders = {"INBOX", "Lists, work", "C:\\Mail"};
    ASSERT_TRUE(WriteAccountSettings(ini, imap, TPasswordPlace::SettingsFile, AccountSection(2)).Succeeded());
    // On file "Lists, work" becomes "Lists\, work" and "C:\Mail" becomes "C:\\Mail". The C++
    // literal doubles each backslash once more.
    EXPECT_TRUE(readRaw().contains("\nMailProtocol=imap\nIMAPFolders=INBOX,Lists\\, work,C:\\\\Mail\n"))
        << readRaw().constData();
    const TAccount read = ReadAccountSettings(ini, AccountSection(2));
    EXPECT_EQ(read.Protocol, TMailProtocol::Imap);
    EXPECT_EQ(read.ImapFolders, imap.ImapFolders);
    EXPECT_EQ(read.MailPort, 993);

    // Back to POP3: the IMAP keys go, and the section is a POP3 one again.
    imap.Protocol = TMailProtocol::Pop3;
    // The folder list is still set in the account. The protocol alone decides that both IMAP keys
    // are taken out of the section.
    ASSERT_TRUE(WriteAccountSettings(ini, imap, TPasswordPlace::SettingsFile, AccountSection(2)).Succeeded());
    EXPECT_FALSE(readRaw().contains("MailProtocol"));
    EXPECT_FALSE(readRaw().contains("IMAPFolders"));
    EXPECT_EQ(ReadAccountSettings(ini, AccountSection(2)).Protocol, TMailProtocol::Pop3);
}

TEST(ImapFoldersTest, AHandWrittenListIsReadWithinItsBounds)
{
    const struct {
        const char* text;
        QStringList folders;
    } cases[] = {
        {"", {"INBOX"}},
        {" , ,", {"INBOX"}},
        {"INBOX, Work ,Work", {"INBOX", "Work"}},
        {"inbox,Work,Inbox,work", {"INBOX", "Work", "work"}},
        {"A\\,B,C\\\\", {"A,B", "C\\"}},
        {"trailing\\", {"trailing\\"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImapFoldersFromText(QString::fromUtf8(c.text)), c.folders) << c.text;
    QStringList many;
    // Ten different names more than allowed: the list is cut to the maximum and not rejected.
    for (int i = 0; i < kMaxImapFolders + 10; ++i)
        many << QStringLiteral("F%1").arg(i);
    EXPECT_EQ(ImapFoldersFromText(many.join(u',')).size(), kMaxImapFolders);
}

} // namespace
} // namespace korvel
