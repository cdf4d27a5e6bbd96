// What reaches the speech engine: plain words, bounded.

#include "notify/SpeakableText.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(SpeakableText, ControlCharactersFromAServerBecomeBlanks)
{
    // Ctrl-A starts an espeak-ng embedded command ("\x01" "300S" would change the speed).
    const QString subject = QStringLiteral("Hi\x01" "300S there\r\n\t\x1b[0m\x7f") + QChar(0x85) + QStringLiteral("end");
    EXPECT_EQ(SpeakableText(subject), QByteArray("Hi 300S there    [0m  end"));
    // Markup and phoneme brackets stay words: the engine is never asked to read them as such.
    EXPECT_EQ(SpeakableText(QStringLiteral("<speak>[[h@l'oU]] & Zoë")), QStringLiteral("<speak>[[h@l'oU]] & Zoë").toUtf8());
}

TEST(SpeakableText, ALongTextIsCutAtAWordBoundaryBeforeTheLimit)
{
    const QString atLimit(kMaxSpokenChars, u'x');
    EXPECT_EQ(SpeakableText(atLimit).size(), kMaxSpokenChars);

    QString words;
    while (words.size() <= kMaxSpokenChars)
        words += QStringLiteral("Message number 7 is from Ann, with subject, Lunch. ");
    const QByteArray cut = SpeakableText(words);
    EXPECT_LE(cut.size(), kMaxSpokenChars);
    EXPECT_GT(cut.size(), kMaxSpokenChars - 200);
    EXPECT_TRUE(words.startsWith(QString::fromUtf8(cut)));
    EXPECT_EQ(words[cut.size()], u' ') << "cut inside a word";

    // No blank near the limit: cut at it, but never inside a character.
    const QString wide = QString(kMaxSpokenChars - 1, u'x') + QStringLiteral("\U0001F600tail");
    EXPECT_EQ(QString::fromUtf8(SpeakableText(wide)), QString(kMaxSpokenChars - 1, u'x'));
}

} // namespace
} // namespace korvel
