/*
 * Prepares text for synthesis in two steps: PlainSpeechText bounds and cleans the whole text once,
 * then NextPiece is called repeatedly, each time from the end of the piece before, until the text
 * is used up. Cuts are byte offsets, moved back where needed so that they do not split a UTF-8
 * character.
 */
#include "speech/SpeechText.h"

#include <QString>

#include <cstring>

namespace korvel::sayloom {

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The largest cut at or before limit that does not split a character.
size_t CharacterBoundary(std::string_view text, size_t limit)
{
    if (limit >= text.size())
        return text.size();
    while (limit > 0 && IsContinuationByte(text[limit]))
        --limit;
    return limit;
}

bool IsSentenceEnd(char c)
{
    return c == '.' || c == '!' || c == '?';
}

bool IsClauseMark(char c)
{
    return c == ',' || c == ';' || c == ':';
}

} // namespace

std::string PlainSpeechText(const char* text)
{
    if (!text)
        return {};
    // Read no further than the limit: the caller's text may be longer.
    const std::string_view bytes(text, strnlen(text, kMaxTextBytes + 1));
    // The one byte read past the limit lets CharacterBoundary see whether the cut falls inside a
    // character.
    const std::string_view kept = bytes.substr(0, CharacterBoundary(bytes, kMaxTextBytes));
    QString plain = QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
    for (QChar& c : plain)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    const QByteArray utf8 = plain.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

Piece NextPiece(std::string_view text, size_t from)
{
    // from must not exceed text.size(), or the unsigned difference wraps.
    if (text.size() - from <= kMaxPieceBytes)
        return {text.size(), false};
    const size_t limit = from + kMaxPieceBytes;
    size_t clause = 0;
    size_t blank = 0;
    // Searching backwards makes the first sentence end found the last one in reach. If that is a
    // full stop at from + 99 with a blank after it, the piece ends at from + 100 and the blank
    // opens the next piece.
    for (size_t at = limit; at > from + 1; --at) {
        if (text[at] != ' ')
            continue;
        if (IsSentenceEnd(text[at - 1]))
            return {at, true};
        if (!clause && IsClauseMark(text[at - 1]))
            clause = at;
        if (!blank)
            blank = at;
    }
    if (clause)
        return {clause, false};
    if (blank)
        return {blank, false};
    const size_t cut = CharacterBoundary(text, limit);
    return {cut > from ? cut : limit, false}; // a piece always moves on
}

} // namespace korvel::sayloom
