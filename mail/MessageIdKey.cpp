#include "mail/MessageIdKey.h"

#include "base/ServerText.h"

#include <QCryptographicHash>
#include <QVarLengthArray>

#include <algorithm>

namespace korvel {

namespace {

// The fixed cut of a value without brackets counts UTF-16 units, so it can
// split a character outside the Basic Multilingual Plane (an emoji at the
// end). A lone half cannot be written to OLDMESSAGES.ID and read back as
// the same key, so it goes.
QStringView WithoutCutSurrogates(QStringView key)
{
    if (!key.isEmpty() && key.front().isLowSurrogate())
        key = key.sliced(1);
    if (!key.isEmpty() && key.back().isHighSurrogate())
        key.chop(1);
    return key;
}

// The key as a string: the Message-Id itself when the key is all of it, so
// the usual id (nothing around its brackets) costs no copy.
QString KeyText(const QString& messageId, QStringView key)
{
    return StorableKey(key.size() == messageId.size() ? messageId : key.toString());
}

bool IsUnstorable(QChar c) { return c == u'\0' || c == u'\r' || c == u'\n'; }

constexpr char16_t FoldedChar(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

bool IsUpperAscii(QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; }

// Keys of up to this many characters fold on the stack for hashing; a
// Message-Id is rarely a tenth as long, a longer key folds on the heap.
constexpr qsizetype kStackFoldedKeyLength = 256;

} // namespace

QString MessageIdKey(const QString& messageId)
{
    const QStringView id(messageId);
    const qsizetype open = id.indexOf(u'<');
    const qsizetype close = id.indexOf(u'>');
    if (open >= 0 && close > open) {
        // "<>" names no message: keyed by it, every such message would be
        // the one seen first.
        if (TrimBlanksAndControls(id.sliced(open + 1, close - open - 1)).isEmpty())
            return QString();
        return KeyText(messageId, TrimBlanksAndControls(id.sliced(open, close - open + 1)));
    }
    if (id.size() <= 12)
        return QString();
    return KeyText(messageId, TrimBlanksAndControls(WithoutCutSurrogates(id.sliced(11, id.size() - 12))));
}

QString StorableKey(const QString& key)
{
    if (std::none_of(key.begin(), key.end(), IsUnstorable))
        return key;
    QString storable = key;
    for (QChar& c : storable) {
        if (IsUnstorable(c))
            c = QChar::ReplacementCharacter;
    }
    return storable;
}

QString FoldedKey(const QString& key)
{
    if (std::none_of(key.begin(), key.end(), IsUpperAscii))
        return key;
    QString folded = key;
    for (QChar& c : folded)
        c = QChar(FoldedChar(c.unicode()));
    return folded;
}

bool EqualIgnoringAsciiCase(QStringView a, QStringView b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](QChar x, QChar y) { return FoldedChar(x.unicode()) == FoldedChar(y.unicode()); });
}

size_t FoldedKeyHash(QStringView key, size_t seed)
{
    QVarLengthArray<char16_t, kStackFoldedKeyLength> folded(key.size());
    std::transform(key.begin(), key.end(), folded.begin(), [](QChar c) { return FoldedChar(c.unicode()); });
    return qHash(QStringView(folded.data(), folded.size()), seed);
}

QString FoldedMessageIdKey(const QString& messageId) { return FoldedKey(MessageIdKey(messageId)); }

} // namespace korvel

namespace korvel {

QString MessageKey(const TMailInfo& message)
{
    if (!message.ServerKey.isEmpty())
        return message.ServerKey;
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
