#pragma once
// A list of message keys indexed for lookup as keys compare (A-Z equal a-z,
// every other character only itself), with no folded copy of any key made:
// detection on a large mailbox looks up every key of it.

#include "mail/MessageIdKey.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QStringView>

namespace korvel {

class KeyIndex {
public:
    explicit KeyIndex(const QStringList& keys);

    // The position in the list of the first key equal to this one, -1 when
    // none is.
    qsizetype IndexOf(QStringView key) const { return m_firstOf.value(Entry(key), -1); }
    bool Contains(QStringView key) const { return IndexOf(key) >= 0; }
    // IndexOf(the list's key at position i), without a lookup.
    qsizetype FirstEqual(qsizetype i) const { return m_firstEqual.at(i); }

private:
    // A key with the hash of its folded form. The hash is compared first,
    // so a lookup reads the characters of a stored key only when they are
    // likely the same: on a large mailbox each such read is a cache miss.
    struct Entry {
        explicit Entry(QStringView key);
        QStringView text;
        size_t hash;
        friend bool operator==(const Entry& a, const Entry& b)
        {
            return a.hash == b.hash && EqualIgnoringAsciiCase(a.text, b.text);
        }
        friend size_t qHash(const Entry& entry, size_t) { return entry.hash; }
    };

    QStringList m_keys; // holds the characters the entries point into
    QHash<Entry, qsizetype> m_firstOf;
    QList<qsizetype> m_firstEqual;
};

} // namespace korvel
