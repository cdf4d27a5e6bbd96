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

// One piece of a text: where it ends, and whether it ends a sentence
// within the text, so it is spoken with a sentence's pause and falling
// tone. Any other piece joins the next as if the two were read in one go.
struct Piece {
    size_t end = 0;
    bool endsSentence = false;
};

// The piece of text that starts at 'from': up to the last sentence end
// ('.', '!' or '?' before a blank) within kMaxPieceBytes; else the last
// clause mark (',', ';' or ':' before a blank), where a reader pauses
// anyway; else the last blank; else the last whole character. The rest of
// the text when it fits; its end ends no sentence within the text.
Piece NextPiece(std::string_view text, size_t from);

} // namespace korvel::sayloom
