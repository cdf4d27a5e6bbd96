#include "base/ServerText.h"

#include <QStringDecoder>

namespace korvel {

QString LineText(const QByteArray& line)
{
    // A byte-order mark at the start is text like any other here (a key may
    // begin with one); the decoder would otherwise drop it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(line);
    if (utf8.hasError())
        return QString::fromLatin1(line);
    return text;
}

QStringView TrimBlanksAndControls(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.sliced(first, last - first);
}

QString TrimBlanksAndControls(const QString& text)
{
    const QStringView trimmed = TrimBlanksAndControls(QStringView(text));
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QString ShownServerText(const QString& text)
{
    if (text.size() <= kMaxShownTextLength)
        return text;
    qsizetype length = kMaxShownTextLength;
    if (text.at(length - 1).isHighSurrogate())
        --length; // never half a character
    return text.left(length) + QStringLiteral("...");
}

QString ServerAndPort(const QString& host, int port) { return host + QStringLiteral(" port ") + QString::number(port); }

} // namespace korvel
