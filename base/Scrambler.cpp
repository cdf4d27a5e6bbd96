/*
 * XORs text with a key and writes the result as hexadecimal, or reverses that. Both directions
 * take the key as Latin-1 and stop where it ends instead of repeating it. Scrambling first selects
 * the whole characters that fit; unscrambling reads digit pairs through HexToInt and decodes the
 * collected bytes together.
 */
#include "base/Scrambler.h"

#include <QByteArray>
#include <QStringDecoder>

namespace korvel {

namespace {

// The first bytes of plain's UTF-8 that fit in limit bytes, ending on a
// character boundary.
QByteArray leadingCharacters(const QString& plain, qsizetype limit)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < plain.size();) {
        // A surrogate pair is converted as one unit, because its halves have no valid UTF-8 form
        // separately.
        const qsizetype width = plain.at(i).isHighSurrogate() && i + 1 < plain.size() ? 2 : 1;
        const QByteArray character = plain.mid(i, width).toUtf8();
        // With a limit of 4, "abcé" stops after three bytes, since é needs two.
        if (bytes.size() + character.size() > limit)
            break;
        bytes += character;
        i += width;
    }
    return bytes;
}

} // namespace

QString ScrambleText(const QString& plain, const QString& key)
{
    const QByteArray keyBytes = key.toLatin1();
    const QByteArray bytes = leadingCharacters(plain, keyBytes.size());
    QByteArray scrambled(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        scrambled[i] = char(quint8(bytes[i]) ^ quint8(keyBytes[i]));
    return QString::fromLatin1(scrambled.toHex().toUpper());
}

QString UnscrambleText(const QString& scrambled, const QString& key)
{
    const QByteArray keyBytes = key.toLatin1();
    QByteArray bytes;
    // mid shortens the last piece, so "A1F" yields 0xA1, then 0x0F.
    for (qsizetype p = 0, k = 0; p < scrambled.size() && k < keyBytes.size(); p += 2, ++k)
        bytes += char((HexToInt(QStringView(scrambled).mid(p, 2)) ^ quint8(keyBytes[k])) & 0xFF);
    // Keep a leading byte-order mark: it is part of the password.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

int HexToInt(QStringView text)
{
    unsigned value = 0; // wraps rather than overflows on a long text
    for (const QChar c : text) {
        if (!IsHexDigit(c))
            break;
        // "1F" goes from 1 to 1 * 16 + 15 = 31; "1G" stops at 1.
        value = value * 16 + unsigned(HexDigitValue(c));
    }
    return int(value);
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // Zero is also a digit's value, so HexToInt asks IsHexDigit first.
    return 0;
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace korvel
