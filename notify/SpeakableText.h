#pragma once
// Every text Korvel hands to the speech library passes through here. The
// texts carry senders and subjects as a server sent them, so they are made
// plain words: no control character reaches the engine (espeak-ng reads a
// Ctrl-A as the start of an embedded command that changes voice, speed or
// volume), and the length is bounded.

#include <QByteArray>
#include <QString>

namespace korvel {

// About half an hour of speech at the default rate: a summary of hundreds
// of messages fits; a text past it is cut at the last word boundary before
// the limit.
inline constexpr qsizetype kMaxSpokenChars = 32 * 1024;

// The text as zero-terminated UTF-8 for SpeakSomething: each control
// character becomes a blank, and at most kMaxSpokenChars characters remain.
QByteArray SpeakableText(const QString& text);

} // namespace korvel
