#include "mail/KeyIndex.h"

namespace korvel {

// An entry carries its hash, so the hash is made with the seed every hash
// table of the program starts from: random per run, so a server cannot pick
// Message-Ids that all fall into one bucket.
KeyIndex::Entry::Entry(QStringView key)
    : text(key)
    , hash(FoldedKeyHash(key, QHashSeed::globalSeed()))
{
}

KeyIndex::KeyIndex(const QStringList& keys)
    : m_keys(keys)
{
    m_firstOf.reserve(m_keys.size());
    m_firstEqual.reserve(m_keys.size());
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const Entry entry(m_keys.at(i));
        qsizetype first = m_firstOf.value(entry, -1);
        if (first < 0) {
            m_firstOf.insert(entry, i);
            first = i;
        }
        m_firstEqual.append(first);
    }
}

} // namespace korvel
