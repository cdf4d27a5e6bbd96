#pragma once
// The reversible scrambling of the stored password: each byte of the
// password (UTF-8) XOR the key's byte at the same place, written as two
// upper-case hexadecimal digits. It keeps the password from being read at a
// glance in KORVEL.INI; it is not encryption. A password is stored up to the
// key's length in bytes; a character never gets cut in half.

#include <QString>
#include <QStringView>

namespace korvel {

// The scrambled form of plain: 2 hex digits per byte, at most key.size() bytes.
QString ScrambleText(const QString& plain, const QString& key);
// The clear text of a scrambled form. Lower-case digits count as upper-case;
// a last lone digit is a value of its own; a pair that does not start with a
// digit is 0; anything beyond 2 x key length is ignored.
QString UnscrambleText(const QString& scrambled, const QString& key);

// The value of the leading hexadecimal digits of text (0 when there are none).
int HexToInt(QStringView text);
// 0..15 for "0".."9", "a".."f", "A".."F"; 0 for any other character.
int HexDigitValue(QChar c);
bool IsHexDigit(QChar c);

} // namespace korvel
