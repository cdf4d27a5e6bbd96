#pragma once
// Sets of UIDs as IMAP writes them ("3,5,7:9"): written for commands, cut
// so that no command line grows past a bound, and read from an ESEARCH
// answer without ever expanding more numbers than a bound allows.

#include <QByteArray>
#include <QList>

#include <optional>

namespace korvel {

// The UIDs (sorted, each once) as sets of at most maxChars characters
// each, runs of consecutive UIDs written "first:last".
QList<QByteArray> UidSets(QList<quint32> uids, qsizetype maxChars);

// The UIDs of a set ("3,5,7:9", "9:7" too), in its order; nothing when it
// is malformed, holds "*", or names more than maxCount UIDs.
std::optional<QList<quint32>> ReadUidSet(const QByteArray& set, qsizetype maxCount);

} // namespace korvel
