// The key rule decides what OLDMESSAGES.ID holds: every branch is pinned.

#include "tests/mail/IdsWithoutKey.h"
#include "tests/support/QStringPrinting.h"

#include "mail/MessageIdKey.h"

#include <QSet>

namespace korvel::test {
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
        // Nothing between the brackets is no id.
        {"<>", ""},
        {"< \t >", ""},
        {"<> <a@b>", ""},
        {"< x >", "< x >"},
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

TEST(MessageKey, AMessageWithAnIdKeepsItsKeyOneWithoutGetsOneOfItsOwn)
{
    TMailInfo withId;
    for (const char* id : {"<abc@x.org>", "abcdefghijklmnopqrst"}) {
        withId.MessageId = QString::fromUtf8(id);
        EXPECT_EQ(MessageKey(withId), MessageIdKey(withId.MessageId)) << id;
    }

    TMailInfo base;
    base.Date = "Mon, 3 Jun 2024 10:00:00 +0000";
    base.From = "Ann <ann@example.org>";
    base.To = "alice@example.org";
    base.Cc = "bob@example.org";
    base.Subject = "Report";
    const QString key = MessageKey(base);
    // One line, and unlike any key a Message-Id gives: those are trimmed.
    EXPECT_TRUE(key.startsWith(QStringLiteral(" keyless "))) << key.toStdString();
    EXPECT_FALSE(key.contains(u'\r') || key.contains(u'\n') || key.contains(QChar(0)));
    EXPECT_NE(MessageIdKey(key), key);
    TMailInfo copy = base;
    copy.SenderName = "ignored";
    EXPECT_EQ(MessageKey(copy), key) << "the same header, the same key";

    QString TMailInfo::*const fields[] = {&TMailInfo::Date, &TMailInfo::From, &TMailInfo::To, &TMailInfo::Cc,
                                          &TMailInfo::Subject};
    for (QString TMailInfo::*field : fields) {
        TMailInfo other = base;
        other.*field += QStringLiteral("x");
        EXPECT_NE(MessageKey(other), key) << (base.*field).toStdString();
    }
    // An id that gives no key is part of the header: never the empty key.
    QStringList keys {key};
    for (const IdWithoutKey& id : kIdsWithoutKey) {
        TMailInfo other = base;
        other.MessageId = QString::fromUtf8(id.messageId);
        keys << MessageKey(other);
        EXPECT_TRUE(keys.last().startsWith(QStringLiteral(" keyless "))) << id.name;
    }
    // OLDMESSAGES.ID holds such keys: the key of a message without an id is this fixed value.
    EXPECT_EQ(key, QStringLiteral(" keyless 85b3fb3666389cc4e918e31b77148ad8cd40a40d6147cb167d75d77659a6f247"));
    EXPECT_EQ(keys.at(1), key);
    keys.removeFirst();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "each id its own key";
    // Text moved from one field to the next is another header.
    TMailInfo shifted = base;
    shifted.To = base.To + base.Cc;
    shifted.Cc.clear();
    EXPECT_NE(MessageKey(shifted), key);
}

} // namespace
} // namespace korvel::test
