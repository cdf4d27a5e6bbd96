#include "mail/ImapMessageKey.h"

#include "mail/MessageIdKey.h"

namespace korvel {

namespace {

constexpr QStringView kPrefix = u" imap ";

// Reads the decimal number at text[pos...] up to `end`, moving pos past it
// and the end character; nothing when there is no digit, no end character
// or the number does not fit in 32 bits.
std::optional<quint32> ReadNumber(QStringView text, qsizetype& pos, QChar end)
{
    const qsizetype start = pos;
    quint64 value = 0;
    while (pos < text.size() && text.at(pos) >= u'0' && text.at(pos) <= u'9') {
        value = value * 10 + (text.at(pos).unicode() - u'0');
        if (value > 0xffffffffu)
            return std::nullopt;
        ++pos;
    }
    if (pos == start || pos >= text.size() || text.at(pos) != end)
        return std::nullopt;
    ++pos;
    return quint32(value);
}

} // namespace

QString ImapMessageKey(const TImapKeyParts& parts)
{
    return StorableKey(kPrefix.toString() + QString::number(parts.UidValidity) + u' ' + QString::number(parts.Uid)
                       + u' ' + QString::number(parts.Folder.size()) + u':' + parts.Folder + u' ' + parts.MessageKey);
}

std::optional<TImapKeyParts> ParseImapMessageKey(QStringView key)
{
    if (!key.startsWith(kPrefix, Qt::CaseInsensitive))
        return std::nullopt;
    qsizetype pos = kPrefix.size();
    TImapKeyParts parts;
    const auto validity = ReadNumber(key, pos, u' ');
    const auto uid = validity ? ReadNumber(key, pos, u' ') : std::nullopt;
    const auto length = uid ? ReadNumber(key, pos, u':') : std::nullopt;
    if (!length || key.size() - pos < qsizetype(*length) + 1 || key.at(pos + *length) != u' ')
        return std::nullopt;
    parts.UidValidity = *validity;
    parts.Uid = *uid;
    parts.Folder = key.sliced(pos, *length).toString();
    parts.MessageKey = key.sliced(pos + *length + 1).toString();
    return parts;
}

} // namespace korvel
