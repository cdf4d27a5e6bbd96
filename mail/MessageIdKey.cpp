#include "mail/MessageIdKey.h"

#include "base/ServerText.h"

#include <QCryptographicHash>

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
    if (open >= 0 && close > open) {
        // "<>" names no message: keyed by it, every such message would be
        // the one seen first.
        if (TrimBlanksAndControls(messageId.mid(open + 1, close - open - 1)).isEmpty())
            return QString();
        return StorableKey(TrimBlanksAndControls(messageId.mid(open, close - open + 1)));
    }
    if (messageId.size() <= 12)
        return QString();
    return StorableKey(TrimBlanksAndControls(WithoutCutSurrogates(messageId.mid(11, messageId.size() - 12))));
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

namespace korvel {

QString MessageKey(const TMailInfo& message)
{
    if (QString key = MessageIdKey(message.MessageId); !key.isEmpty())
        return key;
    // Each field with its length in front, so no two headers give the same
    // bytes; the digest keeps the key short and free of line breaks. An id
    // that gave no key (a short one, blanks) goes in last, and only when there
    // is one, so a message without an id keeps the key it has always had.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const auto add = [&digest](const QString& field) {
        const QByteArray bytes = field.toUtf8();
        digest.addData(QByteArray::number(bytes.size()) + ':');
        digest.addData(bytes);
    };
    for (const QString* field : {&message.Date, &message.From, &message.To, &message.Cc, &message.Subject})
        add(*field);
    if (!message.MessageId.isEmpty())
        add(message.MessageId);
    return QStringLiteral(" keyless ") + QString::fromLatin1(digest.result().toHex());
}

bool GivesNoKey(const QString& messageId) { return MessageIdKey(messageId).isEmpty(); }

QString FoldedMessageKey(const TMailInfo& message) { return FoldedKey(MessageKey(message)); }

} // namespace korvel
