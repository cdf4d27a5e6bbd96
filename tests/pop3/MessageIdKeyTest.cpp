// The key rule decides what OLDMESSAGES.ID holds: every branch is pinned.

#include "RecordingHost.h"

#include "pop3/MessageIdKey.h"

namespace korvel::testing {
namespace {

TEST(MessageIdKey, Rule)
{
    const struct {
        QString messageId;
        QString key;
    } cases[] = {
        {"<abc@x.org>", "<abc@x.org>"},
        {"  <abc@x.org>  ", "<abc@x.org>"},
        {"id <a@b> (added by relay) <c@d>", "<a@b>"},
        {"<<a@b>>", "<<a@b>"},
        // No brackets: characters 12 to length-1 of the value.
        {"abcdefghijklmnopqrst", "lmnopqrs"},
        {"abcdefghijklm", "l"},
        {"abcdefghijkl", ""},
        {"short", ""},
        {"", ""},
        // Brackets the wrong way round, or only one of them.
        {"x>abcdefghij<yz", "j<y"},
        {"<abcdefghijklmnop", "klmno"},
        // What is left is trimmed of blanks and control characters.
        {"12345678901   middle \t x", "middle"},
        {"12345678901\x01key\x02x", "key"},
        // The cut never leaves half of a character outside the BMP.
        {QString::fromUtf8("12345678901key\xF0\x9F\x98\x80"), "key"},
        {QString::fromUtf8("1234567890\xF0\x9F\x98\x80key>"), "key"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageIdKey(c.messageId), c.key) << c.messageId.toStdString();
}

TEST(MessageIdKey, KeysCompareIgnoringAsciiCaseOnly)
{
    EXPECT_TRUE(EqualIgnoringAsciiCase("<Abc@X.ORG>", "<aBC@x.org>"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("<abc@x.org>", "<abc@x.org >"));
    EXPECT_FALSE(EqualIgnoringAsciiCase(QString::fromUtf8("<É@x>"), QString::fromUtf8("<é@x>")));
    EXPECT_EQ(FoldedKey(QString::fromUtf8("<ÀBC-Z[@x>")), QString::fromUtf8("<Àbc-z[@x>"));
}

} // namespace
} // namespace korvel::testing
