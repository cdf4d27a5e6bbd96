// Sayloom's engine layer on its own: what of a text reaches espeak-ng, how
// it is cut into pieces, the user's language, and the engine's lexicon
// answering while a long text is being synthesized.

#include "speech/AudioDestination.h"
#include "speech/Espeak.h"
#include "speech/SpeechText.h"
#include "speech/TtsEngine.h"
#include "speech/UserLanguage.h"
#include "speech/sayloom.h"
#include "tests/speech/SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace korvel::test {
namespace {

using namespace korvel::sayloom;

struct PlainCase {
    const char* what;
    std::string text;
    std::string plain;
};

TEST(SpeechText, ControlCharactersBecomeBlanksAndTheRestIsKept)
{
    std::string everyControl;
    for (char c = 1; c < 0x20; ++c)
        everyControl += c;
    const PlainCase cases[] = {
        {"plain text", "Mail from Ana: \"<b>Hi</b> [[h@l'oU]]\"", "Mail from Ana: \"<b>Hi</b> [[h@l'oU]]\""},
        {"the volume command", "a\x01" "0A quiet", "a 0A quiet"},
        {"every C0 control", everyControl + "x", std::string(31, ' ') + "x"},
        {"DEL and C1 controls", "a\x7f" "b\xc2\x85" "c\xc2\x9f" "d", "a b c d"},
        {"letters beyond ASCII", "Grüße, Ñandú", "Grüße, Ñandú"},
        {"bytes that are not UTF-8", "a\xff" "b", "a\xef\xbf\xbd" "b"},
    };
    for (const PlainCase& c : cases)
        EXPECT_EQ(PlainSpeechText(c.text.c_str()), c.plain) << c.what;
    EXPECT_EQ(PlainSpeechText(nullptr), "");
}

TEST(SpeechText, IsCutAtTheLimitWithoutSplittingACharacter)
{
    const std::string atLimit(kMaxTextBytes, 'a');
    EXPECT_EQ(PlainSpeechText(atLimit.c_str()).size(), kMaxTextBytes);
    EXPECT_EQ(PlainSpeechText((atLimit + "bc").c_str()), atLimit);

    // A two-byte letter that straddles the limit is left out whole.
    const std::string straddling = std::string(kMaxTextBytes - 1, 'a') + "\xc3\xbc";
    EXPECT_EQ(PlainSpeechText(straddling.c_str()), std::string(kMaxTextBytes - 1, 'a'));
}

// Splits text as the engine does: each piece and whether it ends a sentence.
std::vector<std::pair<std::string, bool>> Pieces(const std::string& text)
{
    std::vector<std::pair<std::string, bool>> pieces;
    for (size_t at = 0; at < text.size();) {
        const Piece piece = NextPiece(text, at);
        pieces.emplace_back(text.substr(at, piece.end - at), piece.endsSentence);
        at = piece.end;
    }
    return pieces;
}

TEST(SpeechText, PiecesAreBoundedAndEndAtSentencesWhereThereAreAny)
{
    std::string sentences;
    for (int i = 0; sentences.size() < 5 * kMaxPieceBytes; ++i)
        sentences += "Message " + std::to_string(i) + " from Ana: about the weekly report; soon. ";
    const std::string word(3 * kMaxPieceBytes, 'x');
    std::string letters;
    while (letters.size() < 3 * kMaxPieceBytes)
        letters += "\xc3\xbc"; // no blank anywhere, two bytes a letter

    for (const std::string& text : {sentences, word, letters, std::string("Short.")}) {
        std::string joined;
        const auto pieces = Pieces(text);
        for (const auto& [piece, endsSentence] : pieces) {
            EXPECT_LE(piece.size(), kMaxPieceBytes);
            EXPECT_FALSE(piece.empty());
            EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80) << "a letter was split";
            const bool last = joined.size() + piece.size() == text.size();
            EXPECT_EQ(endsSentence, text == sentences && !last) << piece;
            if (endsSentence) {
                EXPECT_EQ(piece.back(), '.') << piece;
            }
            joined += piece;
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(SpeechText, ALongSentenceIsCutWhereAReaderPausesAndJoinsTheNextPiece)
{
    // One sentence of kMaxPieceBytes + 1 bytes: with a clause mark, with a
    // blank only; and one that fits exactly.
    const std::string head = "Re: plans for the garden, the house and the week ahead";
    std::string clauses = head;
    while (clauses.size() < kMaxPieceBytes + 1)
        clauses += " and more";
    clauses = clauses.substr(0, kMaxPieceBytes) + ".";
    std::string blanks = clauses;
    for (char& c : blanks)
        if (c == ',' || c == ':')
            c = ' ';

    const auto atClause = Pieces(clauses);
    ASSERT_EQ(atClause.size(), 2u);
    EXPECT_EQ(atClause[0], std::make_pair(std::string("Re: plans for the garden,"), false));
    const auto atBlank = Pieces(blanks);
    ASSERT_EQ(atBlank.size(), 2u);
    EXPECT_FALSE(atBlank[0].second);
    EXPECT_EQ(atBlank[0].first.size() + atBlank[1].first.size(), blanks.size());
    EXPECT_EQ(atBlank[1].first.front(), ' ');
    EXPECT_EQ(Pieces(clauses.substr(1)).size(), 1u) << "kMaxPieceBytes fit in one piece";
}

TEST(UserLanguage, TheTextsLanguageNamedByTheCallerComesBeforeTheUsers)
{
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    // A locale name of exactly the longest length taken, and one byte more.
    std::string longest = "en_GB.UTF-8@";
    longest += std::string(kMaxSpeechLanguageBytes - longest.size(), 'x');
    const std::pair<std::string, const char*> cases[] = {
        {"en", "en"}, {"en_GB.UTF-8", "en-gb"}, {"", "de-de"}, {"C", "de-de"},
        {longest, "en-gb"}, {longest + "x", "de-de"}};
    for (const auto& [named, tag] : cases) {
        setenv(SAYLOOM_LANGUAGE_VARIABLE, named.c_str(), 1);
        EXPECT_EQ(SpeechLanguageTag().toStdString(), tag) << named;
    }
    unsetenv(SAYLOOM_LANGUAGE_VARIABLE);
    EXPECT_EQ(SpeechLanguageTag().toStdString(), "de-de");
}

TEST(UserLanguage, LocaleNamesBecomeLanguageTags)
{
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "en-us"}, {"de_DE.UTF-8@euro", "de-de"}, {"sr_RS@latin", "sr-rs"},
        {"pt_BR", "pt-br"},       {"de", "de"},                  {"C", ""},
        {"C.UTF-8", ""},          {"POSIX", ""},                 {"", ""},
    };
    for (const auto& [locale, tag] : cases)
        EXPECT_EQ(LanguageTagOfLocale(locale).toStdString(), tag) << locale;
}

// Counts the engine's reports of its audio starting and stopping; told on
// the engine's player thread.
class CountingSink final : public TtsNotifySink {
public:
    void AudioStart() override { ++starts; }
    void AudioStop() override { ++stops; }
    std::atomic<int> starts {0};
    std::atomic<int> stops {0};
};

TEST(Engine, LexiconAnswersWhileALongTextIsStillBeingSynthesized)
{
    const SoundDevice device = SoundDevice::Capturing();
    CountingSink sink; // outlives the engine, which forgets it as it ends
    Espeak* espeak = Espeak::Instance();
    ASSERT_NE(espeak, nullptr);
    const std::shared_ptr<AudioDestination> audio = AudioDestination::Create();
    ASSERT_NE(audio, nullptr);
    const auto engine = std::make_shared<TtsEngine>(*espeak, *espeak->DefaultVoice(), audio);
    engine->Register(&sink);

    // About an hour of speech: unless the synthesizer gives way, a lookup
    // waits for all of it.
    std::string text;
    while (text.size() < 50'000)
        text += "Korvel reads the sender and the subject of every new message aloud. ";
    engine->TextData(text);
    ASSERT_TRUE(WaitUntil([&] { return device.CapturedCount() > 0; })) << "no sound came";

    const QString phonemes = engine->Phonemes(QStringLiteral("hello"));
    engine->PitchSet(60);
    engine->SpeedSet(200);

    EXPECT_EQ(sink.stops, 0) << "the lookup waited for the whole text to be spoken";
    EXPECT_TRUE(phonemes.contains(QLatin1Char('l'))) << phonemes.toStdString();
    EXPECT_EQ(engine->PitchGet(), 60);
    EXPECT_EQ(engine->SpeedGet(), 200);

    // A reset reaches a synthesizer that waits for the player to make room:
    // the speech ends, and a short text after it is spoken to its end.
    engine->AudioReset();
    EXPECT_TRUE(WaitUntil([&] { return sink.stops == 1; })) << "the reset did not end the speech";
    engine->TextData("Done.");
    EXPECT_TRUE(WaitUntil([&] { return sink.stops == 2; })) << "the old text still holds the engine";
    EXPECT_EQ(sink.starts, 2);
}

} // namespace
} // namespace korvel::test
