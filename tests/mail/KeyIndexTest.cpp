// Looking keys up as keys compare: A-Z equal a-z, nothing else is folded.

#include "tests/support/QStringPrinting.h"

#include "mail/KeyIndex.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

TEST(KeyIndex, FindsTheFirstEqualKeyFoldingAsciiLettersOnly)
{
    // Longer than the keys that fold on the stack, so the heap path is used.
    const QString longKey = QStringLiteral("<") + QString(300, u'X') + QStringLiteral("@x>");
    const KeyIndex index({"<abc@x.org>", "<ABC@X.ORG>", "<@[@x>", QString::fromUtf8("<É@x>"), longKey});
    const struct {
        QString key;
        qsizetype position;
    } cases[] = {
        {"<abc@x.org>", 0},
        {"<AbC@x.ORG>", 0},
        {"<abc@x.org >", -1},
        {"<abc@x.or>", -1},
        // The neighbours of A-Z and a-z are characters of their own.
        {"<@[@x>", 2},
        {"<`{@x>", -1},
        {QString::fromUtf8("<é@x>"), -1},
        {QString::fromUtf8("<É@x>"), 3},
        {longKey.toLower(), 4},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.IndexOf(c.key), c.position) << c.key.toStdString();
    EXPECT_EQ(index.FirstEqual(1), 0);
    EXPECT_EQ(index.FirstEqual(2), 2);
}

TEST(KeyIndex, KeepsItsKeysWhenTheListItWasMadeFromChanges)
{
    QStringList keys {"<a@x>", "<b@x>"};
    const KeyIndex index(keys);
    keys[0] = QStringLiteral("<changed@x>");
    keys.clear();
    EXPECT_EQ(index.IndexOf(u"<A@X>"), 0);
    EXPECT_EQ(index.IndexOf(u"<b@x>"), 1);
}

} // namespace
} // namespace korvel::test
