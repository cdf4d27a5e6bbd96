#include "notify/SpeakableText.h"

namespace korvel {

namespace {

// How far back from the limit a cut looks for a blank before it cuts
// inside a word.
constexpr qsizetype kWordSearch = 200;

qsizetype CutPosition(const QString& text)
{
    qsizetype cut = kMaxSpokenChars;
    if (text[cut - 1].isHighSurrogate())
        --cut; // never half a character
    const qsizetype blank = text.lastIndexOf(u' ', cut);
    return blank >= cut - kWordSearch && blank > 0 ? blank : cut;
}

} // namespace

QByteArray SpeakableText(const QString& text)
{
    QString plain = text.size() > kMaxSpokenChars ? text.left(CutPosition(text)) : text;
    for (QChar& c : plain)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return plain.toUtf8();
}

} // namespace korvel
