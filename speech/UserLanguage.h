#pragma once
// Which installed voice speaks the user's language. The language comes from
// the locale the user set for messages, the way every program reads it:
// LC_ALL, else LC_MESSAGES, else LANG; English when none names a language.

#include "speech/Espeak.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace korvel::sayloom {

// The language tag of a locale name in espeak-ng's spelling:
// "de_DE.UTF-8@euro" gives "de-de"; "C", "POSIX" and "" give "".
QString LanguageTagOfLocale(const QByteArray& locale);

// The longest value of SAYLOOM_LANGUAGE_VARIABLE taken: a locale name is a
// few dozen bytes at most; a longer value is no language and is ignored.
inline constexpr qsizetype kMaxSpeechLanguageBytes = 64;

// The tag of the language the texts are spoken in: the one a program names
// in SAYLOOM_LANGUAGE_VARIABLE (sayloom.h) when its texts are in a language
// of their own, else the user's. Read from the environment now.
QString SpeechLanguageTag();

// The position in voices of the voice for tag: the one that prefers the
// whole tag most ("en-us"), else its language alone ("en"), else English;
// the first voice when none speaks any of these. voices must not be empty.
size_t VoiceForLanguage(const std::vector<Voice>& voices, const QString& tag);

} // namespace korvel::sayloom
