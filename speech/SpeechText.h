#pragma once
// What reaches espeak-ng of a text handed to speech: plain words only, cut
// to a bounded length, and handed over in bounded pieces.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::sayloom {

// The longest text spoken, in bytes. A summary of 10,000 messages is about
// 930 KB; four times that would take days to say. Past it the text is cut
// at the last whole character and the rest is not spoken.
inline constexpr size_t kMaxTextBytes = 4 * 1024 * 1024;

// The longest piece synthesized in one go, in bytes: about a sentence, a
// few seconds of speech. espeak-ng is busy for a whole piece, so the
// lexicon and the next piece wait at most this long for it.
inline constexpr size_t kMaxPieceBytes = 256;

// The first kMaxTextBytes of text (UTF-8; invalid bytes become U+FFFD)
// with every control character replaced by a blank: espeak-ng reads those
// as commands that would change how this and later texts sound. text may
// be null. Throws std::bad_alloc when memory runs out.
std::string PlainSpeechText(const char* text);

// Where the piece of text that starts at 'from' ends: after the last
// sentence end within kMaxPieceBytes, else at the last blank, else at the
// last whole character; the end of text when what is left fits.
size_t PieceEnd(std::string_view text, size_t from);

} // namespace korvel::sayloom
