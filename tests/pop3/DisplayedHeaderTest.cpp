// Header values as people read them: encoded words in the charsets real mail
// uses, quoted names, raw 8-bit text, and text that must not steer the
// display.

#include "mail/DisplayedHeader.h"
#include "base/ServerText.h"
#include "pop3/Pop3Session.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Checks the text shown for header values, mostly through tables of a received value and its
// expected form. DisplayedSubject decodes and tidies a whole value, DisplayedSender reduces each
// mailbox to its name, or to its address when it has none, and DisplayedAddresses gives both. Raw
// 8-bit lines pass through LineText first, as bytes have to become text before they can be
// displayed. The last tests leave the tables for limits: the longest charset name accepted, and
// values of about the largest header size.
struct TextCase {
    // Printed when the row fails. The loops use EXPECT_EQ, so one run reports every failing row.
    const char* what;
    QString value;
    QString shown;
};

TEST(DisplayedSubject, RealWorldForms)
{
    const TextCase cases[] = {
        {"UTF-8 in B", "=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?=", "Jürgen Müller"},
        {"ISO-8859-1 in Q", "=?iso-8859-1?Q?Caf=E9?=", "Café"},
        {"Japanese in ISO-2022-JP", "=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=", "こんにちは"},
        {"Russian in KOI8-R, Q and B",
         "=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?= =?koi8-r?b?6dfBziDwxdTSz9c=?=", "ПриветИван Петров"},
        {"lower-case b and q", "=?utf-8?b?R3LDvMOfZSBhdXMgS8O2bG4=?= / =?utf-8?q?K=c3=b6ln?=", "Grüße aus Köln / Köln"},
        {"_ is a blank in Q", "=?iso-8859-1?q?Caf=E9_au_lait?=", "Café au lait"},
        {"the blank between adjacent words goes",
         "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= \t =?UTF-8?Q?_aus_Berlin?=", "Grüße aus Berlin"},
        {"a character split across two Q words", "=?UTF-8?Q?M=C3?= =?UTF-8?Q?=BCller?=", "Müller"},
        {"a character split across two B words", "=?utf-8?B?SsM=?= =?utf-8?B?vHJnZW4=?=", "Jürgen"},
        {"words of a folded line meet without a blank", "=?utf-8?q?Caf?==?utf-8?q?=C3=A9?=", "Café"},
        {"text around words keeps its blanks", "Re: [list] =?utf-8?q?Caf=C3=A9?= tomorrow?",
         "Re: [list] Café tomorrow?"},
        {"a language after the charset", "=?utf-8*en?Q?Hello_there?=", "Hello there"},
        {"an unknown charset stays as received", "=?x-klingon?Q?tlhIngan?= Hol", "=?x-klingon?Q?tlhIngan?= Hol"},
        {"broken base64 stays as received", "=?UTF-8?B?SsO8c!==?=", "=?UTF-8?B?SsO8c!==?="},
        {"a broken Q escape stays as received", "=?UTF-8?Q?Caf=E?=", "=?UTF-8?Q?Caf=E?="},
        {"bytes not valid in their charset stay as received", "=?UTF-8?Q?Caf=E9?=", "=?UTF-8?Q?Caf=E9?="},
        {"a word kept as received keeps its blank",
         "=?utf-8?q?ok?= =?x-unknown?q?raw?= =?utf-8?q?ok?=", "ok =?x-unknown?q?raw?= ok"},
        {"a charset naming converter options is no charset",
         "=?ISO-2022-JP,version=1?Q?x?=", "=?ISO-2022-JP,version=1?Q?x?="},
        {"not encoded words",
         "=?utf-8?q?no end =? ?= =?"
         "?q?x?= =?utf-8?x?y?=",
         "=?utf-8?q?no end =? ?= =?"
         "?q?x?= =?utf-8?x?y?="},
        {"an empty word",
         "a =?utf-8?q?"
         "?= b",
         "a b"},
        {"controls and bidi overrides go, tabs become blanks",
         "a\u202Eb\u2066c\u2069d\x01"
         "e\tf\u202Ag",
         "abcde fg"},
        {"a bidi override inside an encoded word goes too", "=?utf-8?q?evil=E2=80=AEfdp.exe?=", "evilfdp.exe"},
        {"the marks LRM, RLM and ALM go", "a\u200Eb\u200Fc\u061Cd", "abcd"},
        {"a mark inside an encoded word goes too", "=?utf-8?q?=E2=80=8Fevil=D8=9Cfdp.exe?=", "evilfdp.exe"},
        {"surrounding blanks go, inner runs become one", "  Hello \t  world  ", "Hello world"},
        {"plain ASCII as it stands", "Lunch on Friday", "Lunch on Friday"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(DisplayedSubject(c.value), c.shown) << c.what;
}

TEST(DisplayedSubject, RawEightBitIsUtf8WhenValidElseWindows1252)
{
    // The choice is made for the line as a whole. In the second row E9 followed by a blank is not
    // valid UTF-8, so every byte is read as Windows-1252: 93 and 94 become curly quotes, 80 the
    // euro sign and 85 the ellipsis.
    const struct {
        QByteArray line;
        QString shown;
    } cases[] = {
        {"Caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d", "Café “quoted”"},
        {"Caf\xe9 \x93quoted\x94 \x80 5 \x85", "Café “quoted” € 5 …"},
        // The five bytes Windows-1252 leaves empty go, with no stand-in.
        {"a\x81\x8d\x8f\x90\x9d b", "a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayedSubject(LineText(c.line)), c.shown) << c.line.constData();
}

TEST(DisplayedSender, NamesAsPeopleReadThem)
{
    // Mailboxes are split at commas before encoded words are decoded, and commas inside quotes or
    // encoded words do not split, so "Müller, J" remains one name. Empty entries between commas
    // vanish. A missing or empty name falls back to the address without its angle brackets, while
    // a comment in parentheses stays in the text. Unclosed quotes and brackets run to the end of
    // the value and lose nothing before them.
    const TextCase cases[] = {
        {"quotes removed", "\"Carla Longname\" <carla@example.org>", "Carla Longname"},
        {"a plain name", "Ann Smith <ann@x.org>", "Ann Smith"},
        {"a comma inside quotes", "\"Smith, Ann\"<ann@x.org>", "Smith, Ann"},
        {"escaped quotes in the name", "\"Carla \\\"CJ\\\" Longname\" <c@x.org>", "Carla \"CJ\" Longname"},
        {"an encoded name", "=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <juergen@example.de>", "Jürgen Müller"},
        {"an encoded word inside quotes", "\"=?iso-8859-1?Q?Caf=E9?= Owner\" <c@x.org>", "Café Owner"},
        {"a comma inside an encoded word", "=?utf-8?q?M=C3=BCller,_J?= <j@x.org>", "Müller, J"},
        {"a Japanese name", "=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?= <yamada@example.jp>", "山田太郎"},
        {"an address alone", "ann@x.org", "ann@x.org"},
        {"an address alone in angle brackets", "<ann@x.org>", "ann@x.org"},
        {"an empty name", "\"\" <ann@x.org>", "ann@x.org"},
        {"a comment kept as text", "ann@x.org (Ann Smith)", "ann@x.org (Ann Smith)"},
        {"nested comments and an escaped parenthesis", "Ann (Sales (EMEA) \\) x) <a@x.org>", "Ann (Sales (EMEA) ) x)"},
        {"an encoded comment", "a@x.org (=?utf-8?q?J=C3=BCrgen?=)", "a@x.org (Jürgen)"},
        {"two mailboxes", "Ann <a@x.org>, \"Bob\" <b@x.org>,, <c@x.org>", "Ann, Bob, c@x.org"},
        {"an unclosed quote runs to the end", "\"Ann <a@x.org>", "Ann <a@x.org>"},
        {"an unclosed angle bracket runs to the end", "Ann <a@x.org", "Ann"},
        {"a bidi override in a name", "\"Ann \u202Egnp.exe\" <a@x.org>", "Ann gnp.exe"},
        {"a right-to-left mark in a name", "\"Ann \u200Fgnp.exe\" <a@x.org>", "Ann gnp.exe"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(DisplayedSender(c.value), c.shown) << c.what;
}

TEST(DisplayedAddresses, NamesWithTheirAddresses)
{
    const TextCase cases[] = {
        {"an encoded name", "=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <juergen@example.de>",
         "Jürgen Müller <juergen@example.de>"},
        {"a list", "\"Carla Longname\" <carla@example.org>, <b@x.org>, c@x.org (Cy)",
         "Carla Longname <carla@example.org>, b@x.org, c@x.org (Cy)"},
        {"a control in the address goes", "Ann <a@x\x01.org>", "Ann <a@x.org>"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(DisplayedAddresses(c.value), c.shown) << c.what;
}

TEST(DisplayedSubject, CharsetNameBound)
{
    // Builds a charset name of exactly nameLength characters: 3 for UTF, nameLength - 4 dashes and
    // the 8. A length of 5 gives UTF-8; the longer forms are still expected to decode as UTF-8, so
    // the length alone decides the outcome. The length must be at least 4.
    const auto word = [](qsizetype nameLength) {
        const QString name = QStringLiteral("UTF") + QString(nameLength - 4, u'-') + QStringLiteral("8");
        return QStringLiteral("=?") + name + QStringLiteral("?Q?Caf=C3=A9?=");
    };
    EXPECT_EQ(DisplayedSubject(word(kMaxCharsetNameLength)), QStringLiteral("Café"));
    // One character more and the word is left as received, not decoded.
    EXPECT_EQ(DisplayedSubject(word(kMaxCharsetNameLength + 1)), word(kMaxCharsetNameLength + 1));
}

// Values as large as a header can be, built to make a careless decoder
// quadratic: each would take such a decoder hours, and takes one pass
// milliseconds.
TEST(DisplayedSubject, LargeValuesDecodeInOnePass)
{
    // The blanks between the words and the one after the last all go, so exactly 20000 letters
    // remain.
    const QString ten = QStringLiteral("=?utf-8?q?ab?= ").repeated(10000);
    EXPECT_EQ(DisplayedSubject(ten), QStringLiteral("ab").repeated(10000));
    // Neighbouring words alternate between two charsets, so they cannot be decoded as one run of
    // bytes. This value also goes through the mailbox parsing of DisplayedSender.
    const QString mixed = QStringLiteral("=?utf-8?q?a?= =?iso-8859-1?q?=E9?= ").repeated(5000);
    EXPECT_EQ(DisplayedSender(mixed), QStringLiteral("aé").repeated(5000));

    // Taken from the session so that the sizes here follow its header limit if that changes.
    const qsizetype bound = Pop3Session::kMaxHeaderSize;
    // One single word whose decoded text is already a byte over the limit; base64 makes the value
    // about a third longer again. The result must not be cut.
    const QByteArray longText(bound + 1, 'a');
    const QString longWord
        = QStringLiteral("=?utf-8?b?") + QString::fromLatin1(longText.toBase64()) + QStringLiteral("?=");
    EXPECT_EQ(DisplayedSubject(longWord), QString::fromLatin1(longText));

    // The units repeat beginnings that never finish, words mixed with stray quotes, and opened
    // brackets, each of which tempts a parser to search to the end of the value again and again.
    for (const QString& unit :
         {QStringLiteral("=?"), QStringLiteral("=?utf-8?q?"), QStringLiteral("=?a?q?b?= \""), QStringLiteral("(<,")}) {
        const QString hostile = unit.repeated(bound / unit.size());
        // Only a non-empty result is required, since the exact text of such input is not fixed. No
        // time is measured: a slow decoder shows as a test that hardly ends.
        EXPECT_FALSE(DisplayedSubject(hostile).isEmpty());
        EXPECT_FALSE(DisplayedAddresses(hostile).isEmpty());
    }
}

} // namespace
} // namespace korvel::test
