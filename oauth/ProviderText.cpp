/*
 * Converts form data to and from its encoded shape and makes a provider's words fit to show.
 * RefusalSentence passes both code and description through PlainLine before it joins them.
 */
#include "oauth/ProviderText.h"

#include <QUrl>

namespace korvel {

namespace {

// A provider's description is a sentence or two; the rest is cut.
constexpr qsizetype kMaxDescriptionChars = 300;
// An error code is one word from RFC 6749's short list.
constexpr qsizetype kMaxErrorChars = 64;

} // namespace

QString FormDecoded(QByteArrayView encoded)
{
    QByteArray spaced = encoded.toByteArray();
    // Done before the percent-decoding: "a%2Bb+c" becomes "a+b c", while the other order would
    // turn the encoded plus into a space too.
    spaced.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(spaced));
}

QByteArray FormEncoded(const QList<QPair<QString, QString>>& fields)
{
    QByteArray form;
    for (const auto& [name, value] : fields) {
        if (!form.isEmpty())
            form += '&';
        form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}

QString PlainLine(const QString& text, qsizetype maxChars)
{
    QString line = text;
    for (QChar& c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = u' ';
    }
    // Runs after the replacement, so the new spaces collapse and do not count towards maxChars.
    line = line.simplified();
    // The dots come on top of the bound: a limit of 300 can give 303 characters.
    if (line.size() > maxChars)
        line = line.left(maxChars) + QStringLiteral("...");
    return line;
}

QString RefusalSentence(const QString& start, const QString& error, const QString& description)
{
    const QString code = PlainLine(error, kMaxErrorChars);
    const QString why = PlainLine(description, kMaxDescriptionChars);
    QString sentence = start;
    if (!why.isEmpty())
        sentence += QStringLiteral(": ") + why;
    if (!code.isEmpty())
        sentence += QStringLiteral(" (") + code + u')';
    return sentence + u'.';
}

} // namespace korvel
