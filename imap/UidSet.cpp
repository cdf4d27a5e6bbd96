/*
 * Converts between lists of UIDs and IMAP's set notation, with a bound each way: characters when
 * writing, UIDs when reading. Writing sorts and removes duplicates first, since runs can only be
 * found among neighbours; reading keeps the order and any repeats of the text.
 */
#include "imap/UidSet.h"

#include "imap/ImapResponse.h"

#include <algorithm>
#include <utility>

namespace korvel {

QList<QByteArray> UidSets(QList<quint32> uids, qsizetype maxChars)
{
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    QList<QByteArray> sets;
    QByteArray set;
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype last = i;
        while (last + 1 < uids.size() && uids.at(last + 1) == uids.at(last) + 1)
            ++last;
        QByteArray run = QByteArray::number(uids.at(i));
        if (last > i)
            run += ':' + QByteArray::number(uids.at(last));
        // A run is not cut in two, so maxChars must leave room for a whole one. With maxChars 4,
        // the UIDs 3, 7, 8, 9 give "3" and "7:9", as "3,7:9" would take 5.
        if (!set.isEmpty() && set.size() + 1 + run.size() > maxChars)
            sets.append(std::exchange(set, {}));
        if (!set.isEmpty())
            set += ',';
        set += run;
        i = last + 1;
    }
    if (!set.isEmpty())
        sets.append(set);
    return sets;
}

std::optional<QList<quint32>> ReadUidSet(const QByteArray& set, qsizetype maxCount)
{
    QList<quint32> uids;
    for (const QByteArray& part : set.split(',')) {
        const QList<QByteArray> ends = part.split(':');
        if (ends.size() > 2)
            return std::nullopt;
        // A part without a colon has one end, which then serves as both first and last.
        TImapValue first {TImapValue::Atom, ends.first(), {}};
        TImapValue last {TImapValue::Atom, ends.last(), {}};
        const auto from = first.Number();
        const auto to = last.Number();
        if (!from || !to)
            return std::nullopt;
        const quint32 low = std::min(*from, *to);
        const quint32 high = std::max(*from, *to);
        // Checked before expanding, and in 64 bits, so a range such as 1:4294967295 is refused
        // without being built.
        if (qint64(high) - low + 1 > maxCount - uids.size())
            return std::nullopt;
        const bool down = *from > *to;
        for (quint64 n = 0; n <= quint64(high - low); ++n)
            uids.append(down ? quint32(high - n) : quint32(low + n));
    }
    return uids;
}

} // namespace korvel
