/*
 * Turns locale names from the environment into lower-case, hyphenated tags and matches them
 * against the languages the voices list. SpeechLanguageTag settles on one tag, and
 * VoiceForLanguage widens the search from that tag to its language alone and then to English.
 * Nothing is kept between calls, so a changed environment counts at the next one.
 */
#include "speech/UserLanguage.h"

#include "speech/sayloom.h"

#include <climits>
#include <cstdlib>

namespace korvel::sayloom {

namespace {

// The tag of the user's language, read from the environment now.
QString UserLanguageTag()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, but the first non-empty one decides: with LC_ALL=C
        // the tag is empty even when LANG names a language.
        if (value && *value)
            return LanguageTagOfLocale(value);
    }
    return {};
}

const QString kFallbackLanguage = QStringLiteral("en");

// The voice that lists tag with the best (lowest) priority; the first of
// equals in listing order. -1 when no voice lists it.
long BestVoiceFor(const std::vector<Voice>& voices, const QString& tag)
{
    long best = -1;
    int bestPriority = INT_MAX;
    for (size_t v = 0; v < voices.size(); ++v) {
        const Voice& voice = voices[v];
        for (qsizetype l = 0; l < voice.languages.size(); ++l) {
            if (voice.languages[l] == tag && voice.priorities[l] < bestPriority) {
                bestPriority = voice.priorities[l];
                best = static_cast<long>(v);
            }
        }
    }
    return best;
}

} // namespace

QString LanguageTagOfLocale(const QByteArray& locale)
{
    QByteArray name = locale;
    // Cutting at the dot takes a modifier behind it along; without a dot the cut is at the @, so
    // "de_DE@euro" also gives "de-de".
    const qsizetype end = name.indexOf('.') >= 0 ? name.indexOf('.') : name.indexOf('@');
    if (end >= 0)
        name.truncate(end);
    if (name == "C" || name == "POSIX")
        return {};
    return QString::fromLatin1(name).toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString SpeechLanguageTag()
{
    const QByteArray named = qgetenv(SAYLOOM_LANGUAGE_VARIABLE);
    if (!named.isEmpty() && named.size() <= kMaxSpeechLanguageBytes) {
        const QString tag = LanguageTagOfLocale(named);
        if (!tag.isEmpty())
            return tag;
    }
    return UserLanguageTag();
}

size_t VoiceForLanguage(const std::vector<Voice>& voices, const QString& tag)
{
    const QString language = tag.section(QLatin1Char('-'), 0, 0);
    // For "de-at" the tries are "de-at", "de", "en"; an empty tag goes straight to English.
    for (const QString& wanted : {tag, language, kFallbackLanguage}) {
        if (wanted.isEmpty())
            continue;
        const long found = BestVoiceFor(voices, wanted);
        if (found >= 0)
            return static_cast<size_t>(found);
    }
    return 0;
}

} // namespace korvel::sayloom
