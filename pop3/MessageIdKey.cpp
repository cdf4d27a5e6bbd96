#include "pop3/MessageIdKey.h"

#include "pop3/ServerText.h"

namespace korvel {

namespace {

// The fixed cut of a value without brackets counts UTF-16 units, so it can
// split a character outside the Basic Multilingual Plane (an emoji at the
// end). A lone half cannot be written to OLDMESSAGES.ID and read back as
// the same key, so it goes.
QString WithoutCutSurrogates(QString key)
{
    if (!key.isEmpty() && key.front().isLowSurrogate())
        key.remove(0, 1);
    if (!key.isEmpty() && key.back().isHighSurrogate())
        key.chop(1);
    return key;
}

} // namespace

QString MessageIdKey(const QString& messageId)
{
    const qsizetype open = messageId.indexOf(u'<');
    const qsizetype close = messageId.indexOf(u'>');
    if (open >= 0 && close > open)
        return TrimBlanksAndControls(messageId.mid(open, close - open + 1));
    if (messageId.size() <= 12)
        return QString();
    return TrimBlanksAndControls(WithoutCutSurrogates(messageId.mid(11, messageId.size() - 12)));
}

QString FoldedKey(const QString& key)
{
    QString folded = key;
    for (QChar& c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

bool EqualIgnoringAsciiCase(const QString& a, const QString& b)
{
    return a.size() == b.size() && FoldedKey(a) == FoldedKey(b);
}

QString FoldedMessageIdKey(const QString& messageId) { return FoldedKey(MessageIdKey(messageId)); }

} // namespace korvel
