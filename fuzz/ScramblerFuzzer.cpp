// A password as the account dialog takes it: unscrambling its scrambled
// form gives it back whole, whenever its UTF-8 fits the key. Any stored text
// unscrambles without a crash.

#include "base/Scrambler.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString key = QStringLiteral("KORVEL7DROSSBANE3POP9WATCH5MAIL2HEX8KEY4QZ1XJ");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    (void)korvel::UnscrambleText(QString::fromLatin1(bytes), key);

    // Any characters at all, three bytes to a code point, so a password can
    // begin with a byte-order mark or hold characters outside the BMP.
    QList<char32_t> codePoints;
    for (qsizetype i = 0; i + 2 < bytes.size(); i += 3) {
        const char32_t c = (quint8(bytes[i]) << 16 | quint8(bytes[i + 1]) << 8 | quint8(bytes[i + 2])) % 0x110000;
        if (c < 0xD800 || c > 0xDFFF)
            codePoints.append(c);
    }
    const QString password = QString::fromUcs4(codePoints.constData(), codePoints.size());
    const QString back = korvel::UnscrambleText(korvel::ScrambleText(password, key), key);
    if (password.toUtf8().size() <= key.size() && back != password)
        std::abort();
    if (password.left(back.size()) != back)
        std::abort(); // a longer password is cut, never changed
    return 0;
}
