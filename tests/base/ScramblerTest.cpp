#include "base/Scrambler.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace korvel {
namespace {

// A short key keeps the expected values easy to check by hand:
// "K" = 0x4B, "E" = 0x45, "Y" = 0x59.
const QString kKey = QStringLiteral("KEY");

TEST(ScramblerTest, ScramblesEachCharacterAsTwoUpperCaseHexDigits)
{
    // a^K = 0x61^0x4B = 0x2A, b^E = 0x27, c^Y = 0x3A
    EXPECT_EQ(ScrambleText("abc", kKey), "2A273A");
    // "K" at the key's own place XORs to zero.
    EXPECT_EQ(ScrambleText("KzY", kKey), "003F00");
    EXPECT_EQ(ScrambleText("", kKey), "");
    // Only as many characters as the key has are kept.
    EXPECT_EQ(ScrambleText("abcdef", kKey), "2A273A");
}

struct UnscrambleCase {
    const char* name;
    const char* stored;
    QString clear;
};

class UnscrambleTest : public ::testing::TestWithParam<UnscrambleCase> {};

TEST_P(UnscrambleTest, ReadsBackTheStoredForm)
{
    EXPECT_EQ(UnscrambleText(GetParam().stored, kKey), GetParam().clear);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnscrambleTest,
    ::testing::Values(
        UnscrambleCase{"UpperCase", "2A273A", "abc"},
        UnscrambleCase{"LowerCase", "2a273a", "abc"},
        UnscrambleCase{"ZeroPairIsTheKeyCharacter", "003F00", "KzY"},
        UnscrambleCase{"Empty", "", ""},
        // "2A27" then a lone "3": 0x03 ^ "Y" = 0x5A = "Z".
        UnscrambleCase{"OddDigitCount", "2A273", "abZ"},
        // "G7" is not hex from its first character: 0 ^ "E" = "E".
        UnscrambleCase{"PairStartingWithNonHex", "2AG73A", "aEc"},
        // "2G" stops after "2": 0x02 ^ "E" = 0x47 = "G".
        UnscrambleCase{"PairEndingWithNonHex", "2A2G3A", "aGc"},
        UnscrambleCase{"BeyondTheKeyIgnored", "2A273AFFFF", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScramblerTest, RoundTripsWithTheFullLengthKey)
{
    const QString key = QStringLiteral("K0RVEL7DROSSBANE3POP9WATCH5MAIL2HEX8KEY4QZ1XJ");
    const QString longest(key.size(), u'p');
    const QStringList passwords = {"", "abc", "s3cr3t pass!", key, longest, QString::fromUtf8("p\xC3\xA4ss\xE2\x82\xAC"),
                                   QChar(0xFEFF) + QStringLiteral("bom first")};
    for (const QString& password : passwords) {
        const QString stored = ScrambleText(password, key);
        EXPECT_EQ(stored, stored.toUpper());
        EXPECT_EQ(UnscrambleText(stored, key), password) << qPrintable(stored);
    }
}

TEST(ScramblerTest, StoresAtMostTheKeyLength)
{
    const QString key = QStringLiteral("K0RVEL7DROSSBANE3POP9WATCH5MAIL2HEX8KEY4QZ1XJ");
    const QString tooLong = QString(50, u'x');
    const QString stored = ScrambleText(tooLong, key);
    EXPECT_EQ(stored.size(), 90);
    EXPECT_EQ(UnscrambleText(stored, key), QString(45, u'x'));
    // More than 90 stored digits still give 45 characters.
    EXPECT_EQ(UnscrambleText(stored + "4142", key).size(), 45);
}

TEST(ScramblerTest, NeverCutsACharacterInHalf)
{
    // Two-byte characters: 23 of them need 46 bytes, so 22 are stored.
    const QString key = QStringLiteral("K0RVEL7DROSSBANE3POP9WATCH5MAIL2HEX8KEY4QZ1XJ");
    const QString umlauts(23, QChar(0xE4));
    EXPECT_EQ(UnscrambleText(ScrambleText(umlauts, key), key), QString(22, QChar(0xE4)));
}

TEST(HexTest, DigitsAndValues)
{
    EXPECT_EQ(HexToInt(u"1f"), 31);
    EXPECT_EQ(HexToInt(u"FF"), 255);
    EXPECT_EQ(HexToInt(u"7x9"), 7);
    EXPECT_EQ(HexToInt(u" 1"), 0);
    EXPECT_EQ(HexToInt(u""), 0);
    for (const char c : std::string("09afAF"))
        EXPECT_TRUE(IsHexDigit(QChar(c))) << c;
    for (const char c : std::string("gG /:@`"))
        EXPECT_FALSE(IsHexDigit(QChar(c))) << c;
    EXPECT_EQ(HexDigitValue(u'9'), 9);
    EXPECT_EQ(HexDigitValue(u'a'), 10);
    EXPECT_EQ(HexDigitValue(u'F'), 15);
    EXPECT_EQ(HexDigitValue(u'g'), 0);
}

} // namespace
} // namespace korvel
