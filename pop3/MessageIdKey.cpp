/*
 * Reduces a Message-Id to a key free of CR, LF and NUL, and compares keys with ASCII case folded.
 */
#include "pop3/MessageIdKey.h"

#include "pop3/ServerText.h"

namespace korvel {

QString MessageIdKey(const QString& messageId)
{
    const qsizetype open = messageId.indexOf(u'<');
    const qsizetype close = messageId.indexOf(u'>');
    if (open >= 0 && close > open)
        return StorableKey(TrimBlanksAndControls(messageId.mid(open, close - open + 1)));
    // Without a bracketed id, the first 11 characters and the last are cut: 13 characters leave
    // the one at index 11, 12 leave none.
    if (messageId.size() <= 12)
        return QString();
    return StorableKey(TrimBlanksAndControls(messageId.mid(11, messageId.size() - 12)));
}

QString StorableKey(const QString& key)
{
    QString storable = key;
    for (QChar& c : storable) {
        if (c == u'\0' || c == u'\r' || c == u'\n')
            c = QChar::ReplacementCharacter;
    }
    return storable;
}

QString FoldedKey(const QString& key)
{
    QString folded = key;
    for (QChar& c : folded) {
        // Letters outside A to Z keep their case.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

bool EqualIgnoringAsciiCase(const QString& a, const QString& b)
{
    // Folding keeps the length, so unequal sizes settle it without folding either key.
    return a.size() == b.size() && FoldedKey(a) == FoldedKey(b);
}

QString FoldedMessageIdKey(const QString& messageId) { return FoldedKey(MessageIdKey(messageId)); }

} // namespace korvel
