/*
 * Pins down how IniFile reads, writes and deletes keys, and how SettingsWriteSequence and
 * UnableToWriteText report a refused write. Tests put raw bytes in place with writeRaw, act
 * through an IniFile on the same path, then compare readRaw with the expected bytes, so both the
 * parsed answer and the layout on disk are checked. Two tables drive the plain reads and
 * single-key writes; separate tests cover deletion, file mode, refusals, line breaks and a write
 * that runs out of room. The write-sequence tests reuse the same fixture, since a sequence is
 * built on top of an IniFile.
 */
#include "settings/IniFile.h"


#include <gtest/gtest.h>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/SettingsFileFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace korvel {
namespace {

// Tests here rely on path() naming a file that does not exist until writeRaw or a successful
// IniFile write creates it.
class IniFileTest : public ::testing::Test, protected SettingsFileFolder {
protected:

    // Masking with 07777 drops the file type bits from st_mode, so a regular file that is readable
    // and writable by its owner alone compares equal to 0600.
    mode_t mode() const
    {
        struct stat st {};
        // EXPECT is needed here because googletest's ASSERT macros return without a value, which a
        // function returning mode_t cannot do. When stat fails, the zero-initialised struct makes
        // the result 0, which matches no mode a test expects.
        EXPECT_EQ(stat(QFile::encodeName(path()).constData(), &st), 0);
        return st.st_mode & 07777;
    }

};

// ---- reading -------------------------------------------------------------

struct ReadCase {
    // One file is read through the three readers with fixed defaults, so a row shows at once which
    // readers accept the text and which fall back.
    const char* name;
    QByteArray content;
    const char* key;
    QString asString;  // default "dflt"
    int asInteger;     // default 42
    // With true as the default, false can come only from text that parses as the number zero; a
    // true in a row may be either a nonzero number or the fallback.
    bool asBool;       // default true
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsAsTheProfileFunctionsDo)
{
    const ReadCase& c = GetParam();
    writeRaw(c.content);
    const IniFile ini(path());
    EXPECT_EQ(ini.ReadString(kSettingsSection, c.key, "dflt"), c.asString);
    EXPECT_EQ(ini.ReadInteger(kSettingsSection, c.key, 42), c.asInteger);
    EXPECT_EQ(ini.ReadBool(kSettingsSection, c.key, true), c.asBool);
}

// ReadString hands back the text even where ReadInteger rejects it: "3x" stays "3x" but gives 42.
// A key with nothing after the equals sign counts as present, so the string is empty, not "dflt".
// Hexadecimal fills the full 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is one past the
// largest int and falls back to 42. In NameTwiceIsOne the first [Settings] has no Pitch, so the
// search goes on past [Other] into [settings] and finds 2; in FirstSectionWins it stops at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"Decimal", "[Settings]\nPitch=17\n", "Pitch", "17", 17, true},
        ReadCase{"Negative", "[Settings]\nPitch=-1\n", "Pitch", "-1", -1, true},
        ReadCase{"Zero", "[Settings]\nPitch=0\n", "Pitch", "0", 0, false},
        ReadCase{"TwoIsTrue", "[Settings]\nPitch=2\n", "Pitch", "2", 2, true},
        ReadCase{"DollarHex", "[Settings]\nPitch=$3\n", "Pitch", "$3", 3, true},
        ReadCase{"ZeroXHex", "[Settings]\nPitch=0x3\n", "Pitch", "0x3", 3, true},
        ReadCase{"ZeroCapitalXHex", "[Settings]\nPitch=0X1f\n", "Pitch", "0X1f", 31, true},
        ReadCase{"FullWidthHex", "[Settings]\nPitch=$FFFFFFFF\n", "Pitch", "$FFFFFFFF", -1, true},
        ReadCase{"JunkWord", "[Settings]\nPitch=yes\n", "Pitch", "yes", 42, true},
        ReadCase{"TrailingJunk", "[Settings]\nPitch=3x\n", "Pitch", "3x", 42, true},
        ReadCase{"BarePrefix", "[Settings]\nPitch=$\n", "Pitch", "$", 42, true},
        ReadCase{"TooBig", "[Settings]\nPitch=2147483648\n", "Pitch", "2147483648", 42, true},
        ReadCase{"Empty", "[Settings]\nPitch=\n", "Pitch", "", 42, true},
        ReadCase{"BlanksTrimmed", "[Settings]\n  Pitch \t=  5 \t\n", "Pitch", "5", 5, true},
        ReadCase{"InnerBlanksKept", "[Settings]\nPOPHost= mail .example \n", "POPHost", "mail .example", 42, true},
        ReadCase{"ValueWithEquals", "[Settings]\nPOPHost=a=b\n", "POPHost", "a=b", 42, true},
        ReadCase{"CaseOfNames", "[sEtTiNgS]\npitch=7\n", "PITCH", "7", 7, true},
        ReadCase{"CrLfFile", "[Settings]\r\nPitch=9\r\n", "Pitch", "9", 9, true},
        ReadCase{"NoFinalNewline", "[Settings]\nPitch=9", "Pitch", "9", 9, true},
        ReadCase{"MissingKey", "[Settings]\nOther=1\n", "Pitch", "dflt", 42, true},
        ReadCase{"KeyInOtherSection", "[Other]\nPitch=1\n[Settings]\n", "Pitch", "dflt", 42, true},
        ReadCase{"FirstSectionWins", "[Settings]\nPitch=1\n[Settings]\nPitch=2\n", "Pitch", "1", 1, true},
        ReadCase{"NameTwiceIsOne", "[Settings]\nA=1\n[Other]\nPitch=3\n[settings]\nPitch=2\n", "Pitch", "2", 2, true},
        ReadCase{"FirstKeyWins", "[Settings]\nPitch=1\nPitch=2\n", "Pitch", "1", 1, true},
        ReadCase{"FalseStaysFalse", "[Settings]\nPitch=0x0\n", "Pitch", "0x0", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, MissingFileGivesDefaults)
{
    const IniFile ini(path());
    EXPECT_EQ(ini.ReadString(kSettingsSection, "POPHost", "d"), "d");
    EXPECT_EQ(ini.ReadInteger(kSettingsSection, "Pitch", -5), -5);
    EXPECT_FALSE(ini.ReadBool(kSettingsSection, "PlayASound", false));
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(QFile::exists(path()));
}

// Of the 3000 characters stored, the first 2047 come back; the rest is dropped without falling
// back to the default.
TEST_F(IniFileTest, ValueIsCutAt2047Characters)
{
    writeRaw("[Settings]\nPOPHost=" + QByteArray(3000, 'h') + "\n");
    EXPECT_EQ(IniFile(path()).ReadString(kSettingsSection, "POPHost", {}), QString(2047, u'h'));
}

// ---- writing -------------------------------------------------------------

struct WriteCase {
    const char* name;
    // A null array means that no file exists, while "" is an existing file of zero bytes. Both
    // must end up with the same content, header included.
    QByteArray before;
    const char* key;
    const char* value;
    QByteArray after;
};

class IniWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyTheOneLine)
{
    const WriteCase& c = GetParam();
    // The test is isNull and not isEmpty, because isEmpty would also skip creating the file for
    // the EmptyFile row.
    if (!c.before.isNull())
        writeRaw(c.before);
    IniFile ini(path());
    // A refused write ends the test here, as the comparisons below would then say nothing about
    // the layout.
    ASSERT_TRUE(ini.WriteString(kSettingsSection, c.key, c.value));
    EXPECT_EQ(readRaw(), c.after);
    // The expected text is decoded as UTF-8 and trimmed because a read does both: it decodes the
    // stored bytes and drops blanks around the value.
    EXPECT_EQ(ini.ReadString(kSettingsSection, c.key, "dflt"), QString::fromUtf8(c.value).trimmed());
}

// A new key goes after the last non-blank line of its section: with "A=1", a blank line and
// [Other], Pitch=5 lands directly under A=1 and the blank line still separates the sections. An
// existing key keeps its place but takes the caller's spelling and loses its blanks, so " PITCH =
// 3 " becomes "Pitch=5", while the [settings] header stays as it was. New lines follow the file's
// own line ending, and a last line without one is ended before a new header is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(
        WriteCase{"NewFile", QByteArray(), "Pitch", "5", "[Settings]\nPitch=5\n"},
        WriteCase{"EmptyFile", "", "Pitch", "5", "[Settings]\nPitch=5\n"},
        WriteCase{"AppendedToSection", "[Settings]\nA=1\n", "Pitch", "5", "[Settings]\nA=1\nPitch=5\n"},
        WriteCase{"AppendedBeforeNextSection",
                  "[Settings]\nA=1\n\n[Other]\nB=2\n", "Pitch", "5",
                  "[Settings]\nA=1\nPitch=5\n\n[Other]\nB=2\n"},
        WriteCase{"RewrittenInPlace",
                  "; comment\n[settings]\nA=1\n PITCH = 3 \nB=2\n", "Pitch", "5",
                  "; comment\n[settings]\nA=1\nPitch=5\nB=2\n"},
        WriteCase{"OtherSectionsAndLinesKept",
                  "[Other]\nPitch=1\njunk line\n[Settings]\nnot a key\n", "Pitch", "5",
                  "[Other]\nPitch=1\njunk line\n[Settings]\nnot a key\nPitch=5\n"},
        WriteCase{"SectionAddedAtEnd", "[Other]\nB=2", "Pitch", "5", "[Other]\nB=2\n[Settings]\nPitch=5\n"},
        WriteCase{"CrLfKept", "[Settings]\r\nA=1\r\n", "Pitch", "5", "[Settings]\r\nA=1\r\nPitch=5\r\n"},
        WriteCase{"EmptyValue", "[Settings]\nPOPPassword=41\n", "POPPassword", "", "[Settings]\nPOPPassword=\n"},
        WriteCase{"NonAsciiValue", "", "POPHost", "m\xC3\xA4il.example", "[Settings]\nPOPHost=m\xC3\xA4il.example\n"},
        // Sections of one name are one: the key is rewritten where a read
        // finds it.
        WriteCase{"RewrittenInALaterSectionOfTheName",
                  "[Settings]\nA=1\n[Other]\nPitch=1\n[SETTINGS]\npitch=3\nPitch=4\n", "Pitch", "5",
                  "[Settings]\nA=1\n[Other]\nPitch=1\n[SETTINGS]\nPitch=5\nPitch=4\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, DeleteKeyRemovesOnlyThatLineAndLeavesAFileWithoutItUntouched)
{
    writeRaw("[Other]\r\nPOPPassword=x\r\n[Settings]\r\npoppassword=AB\r\nPOPUser=alice\r\n");
    IniFile file(path());
    // The key matches whatever its case, so poppassword goes, and the key of the same name under
    // [Other] has to stay.
    ASSERT_TRUE(file.DeleteKey(kSettingsSection, "POPPassword"));
    EXPECT_EQ(readRaw(), "[Other]\r\nPOPPassword=x\r\n[Settings]\r\nPOPUser=alice\r\n");

    // A rewrite would put a new file (a new inode) in the old one's place.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
    // Deleting a key or naming a section that is not there counts as success, since the wanted
    // state already holds.
    EXPECT_TRUE(file.DeleteKey(kSettingsSection, "POPPassword"));
    EXPECT_TRUE(file.DeleteKey("Missing", "POPUser"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readRaw(), "[Other]\r\nPOPPassword=x\r\n[Settings]\r\nPOPUser=alice\r\n");
}

TEST_F(IniFileTest, SectionsAreListedAndOneGoesWholeLeavingTheOthersByteForByte)
{
    writeRaw("[Settings]\r\nPOPHost=a\r\n\r\n[Account2]\r\nPOPHost=b\r\nName=work\r\n\r\n[Account3]\r\nPOPHost=c\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.SectionNames(), (QStringList {"Settings", "Account2", "Account3"}));
    // A section reaches from its header up to the next header, so the blank line after Name=work
    // goes with it.
    ASSERT_TRUE(ini.DeleteSection("account2"));
    EXPECT_EQ(readRaw(), "[Settings]\r\nPOPHost=a\r\n\r\n[Account3]\r\nPOPHost=c\r\n");
    // The blank line before [Account3] belongs to [Settings] and therefore survives this deletion.
    ASSERT_TRUE(ini.DeleteSection("Account3"));
    EXPECT_EQ(readRaw(), "[Settings]\r\nPOPHost=a\r\n\r\n");
    const QByteArray before = readRaw();
    // An unknown section is reported as success and the bytes stay the same.
    EXPECT_TRUE(ini.DeleteSection("Account9"));
    EXPECT_EQ(readRaw(), before);
}

TEST_F(IniFileTest, SectionsOfOneNameAreListedOnceAndDeletedTogether)
{
    const QByteArray kept = "[Other]\r\nPOPPassword=x\r\n";
    writeRaw("[Account2]\r\nPOPPassword=AB\r\n" + kept
             + "[account2]\r\npoppassword=CD\r\nPOPUser=bob\r\n\r\n[Account3]\r\nPOPHost=c\r\n");
    IniFile ini(path());
    // Names that differ only in case are listed once, with the spelling and at the position of
    // their first header.
    EXPECT_EQ(ini.SectionNames(), (QStringList {"Account2", "Other", "Account3"}));

    // No copy of a deleted key is left for a read to find.
    ASSERT_TRUE(ini.WriteString("Account2", "POPPassword", "EF"));
    ASSERT_TRUE(ini.DeleteKey("Account2", "POPPassword"));
    EXPECT_EQ(ini.ReadString("Account2", "POPPassword", "dflt"), "dflt");
    // Both key lines are gone, yet the first [Account2] header stays although its section is now
    // empty.
    EXPECT_EQ(readRaw(),
              "[Account2]\r\n" + kept + "[account2]\r\nPOPUser=bob\r\n\r\n[Account3]\r\nPOPHost=c\r\n");

    // Both blocks go in one call, and [Other], which lies between them, keeps its bytes.
    ASSERT_TRUE(ini.DeleteSection("ACCOUNT2"));
    EXPECT_EQ(readRaw(), kept + "[Account3]\r\nPOPHost=c\r\n");
    EXPECT_EQ(ini.SectionNames(), (QStringList {"Other", "Account3"}));
}

TEST_F(IniFileTest, TypedWritersUseTheFileFormat)
{
    IniFile ini(path());
    // Booleans are stored as 1 and 0 and integers as signed decimal, and new keys are appended in
    // the order of the calls.
    ASSERT_TRUE(ini.WriteBool(kSettingsSection, "PlayASound", true));
    ASSERT_TRUE(ini.WriteBool(kSettingsSection, "DisplayMessageSummary", false));
    ASSERT_TRUE(ini.WriteInteger(kSettingsSection, "DialUpConnectionToUse", -1));
    EXPECT_EQ(readRaw(), "[Settings]\nPlayASound=1\nDisplayMessageSummary=0\nDialUpConnectionToUse=-1\n");
}

TEST_F(IniFileTest, FileIsOwnerOnlyWhenCreatedAndWhenRewritten)
{
    IniFile ini(path());
    ASSERT_TRUE(ini.WriteString(kSettingsSection, "POPPassword", "2A2B"));
    EXPECT_EQ(mode(), 0600u);

    // The mode is widened on purpose: a rewrite that copied the old file's mode would leave 0644,
    // and the stored password readable by other users.
    ASSERT_EQ(chmod(QFile::encodeName(path()).constData(), 0644), 0);
    ASSERT_TRUE(ini.WriteString(kSettingsSection, "POPPassword", "2C"));
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(IniFileTest, RefusedWriteReportsFalseAndLeavesNothingBehind)
{
    // Root may write anywhere, so the refusals are ones root gets too.
    const QStringList refused = {dir_.filePath("no-such-folder/KORVEL.INI"), dir_.filePath("a-folder")};
    // One target lies in a folder that does not exist, the other is itself a folder, so neither
    // can be opened as a file for writing.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("a-folder"));
    for (const QString& target : refused) {
        IniFile ini(target);
        EXPECT_FALSE(ini.WriteString(kSettingsSection, "POPHost", "x")) << qPrintable(target);
        // A target that cannot be read gives the default, just as a missing file does.
        EXPECT_EQ(ini.ReadString(kSettingsSection, "POPHost", "dflt"), "dflt");
    }
    // Neither the missing folder nor a leftover working file may appear. The listing does not
    // descend, so the inside of a-folder is checked separately below.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a-folder"});
    EXPECT_TRUE(QDir(dir_.filePath("a-folder")).isEmpty());
}

// Text is cut at the first carriage return or line feed: "alice\nPOPHost=evil" is stored as
// "alice", and the key "POPUser\r[Other]" as "POPUser". Otherwise the remainder would be parsed as
// a header or key of its own.
TEST_F(IniFileTest, ALineBreakInAKeyOrValueNeverStartsAnotherLine)
{
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"POPUser", "alice\r[Other]"},
        {"POPUser", "alice\nPOPHost=evil"},
        {"POPUser", "alice\r\nDELE 1"},
        {"POPUser\r[Other]", "alice"},
    };
    // The file is kept between rounds: the first creates the line and the later ones rewrite it,
    // so a key cut wrongly would show up as a second line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        IniFile ini(path());
        ASSERT_TRUE(ini.WriteString(kSettingsSection, c.key, c.value));
        EXPECT_EQ(readRaw(), "[Settings]\nPOPUser=alice\n");
        EXPECT_EQ(ini.ReadString(kSettingsSection, "POPUser", "dflt"), "alice");
    }
}

TEST_F(IniFileTest, AWriteCutShortByTheDiskKeepsTheWholeOldFile)
{
    constexpr rlim_t kLimit = 2048;
    // The old content is 45 bytes of header and keys, 2048 semicolons and a line feed, 2094 bytes
    // in all. It is already past the limit, so a rewrite with Pitch added cannot fit. It has to be
    // written before the limit is set.
    const QByteArray old = "[Settings]\nPOPHost=pop.example\nPOPUser=alice\n" + QByteArray(kLimit, ';') + "\n";
    writeRaw(old);
    IniFile ini(path());
    {
        // The inner block ends the limit's lifetime before the checks below run.
        test::FileSizeLimit limit(kLimit);
        EXPECT_FALSE(ini.WriteString(kSettingsSection, "Pitch", "5"));
    }
    EXPECT_EQ(readRaw(), old);
    // Hidden files are listed too, so that a partly written working file would be noticed.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"KORVEL.INI"});
}

// ---- the write sequence --------------------------------------------------

using SettingsWriteSequenceTest = IniFileTest;

TEST_F(SettingsWriteSequenceTest, WritesEveryKeyInOrder)
{
    IniFile ini(path());
    // The writers return the sequence, so calls can be chained, and Result closes the chain with a
    // success whose text is empty.
    const Outcome written = SettingsWriteSequence(ini).String("POPHost", "h").Bool("PlayASound", true).Integer("Pitch", 7).Result();
    EXPECT_TRUE(written.Succeeded());
    EXPECT_TRUE(written.Text().isEmpty());
    EXPECT_EQ(readRaw(), "[Settings]\nPOPHost=h\nPlayASound=1\nPitch=7\n");
}

TEST_F(SettingsWriteSequenceTest, FirstRefusalFailsTheSequenceAndLaterKeysAreSkipped)
{
    // The folder is not created yet, so the first key is refused.
    const QString folder = dir_.filePath("later");
    IniFile ini(folder + "/KORVEL.INI");
    SettingsWriteSequence sequence(ini);
    sequence.String("POPHost", "h");
    // The folder now exists: a key still tried after the refusal would land.
    ASSERT_TRUE(QDir().mkdir(folder));
    sequence.String("POPUser", "u").Integer("Pitch", 3);

    EXPECT_FALSE(sequence.Result().Succeeded());
    // The outcome still names the file by its full path after the later calls, and asking for it
    // twice gives the same answer.
    EXPECT_EQ(sequence.Result().Text(), "Unable to write to " + QFileInfo(folder + "/KORVEL.INI").absoluteFilePath());
    EXPECT_FALSE(QFile::exists(folder + "/KORVEL.INI"));
}

TEST(UnableToWriteTextTest, NamesTheFullPath)
{
    EXPECT_EQ(UnableToWriteText("/opt/korvel/KORVEL.INI"), "Unable to write to /opt/korvel/KORVEL.INI");
    // A relative path is resolved against the current directory, so the message tells the user
    // where the program really tried to write.
    EXPECT_EQ(UnableToWriteText("KORVEL.INI"), "Unable to write to " + QDir::current().absoluteFilePath("KORVEL.INI"));
}

} // namespace
} // namespace korvel
