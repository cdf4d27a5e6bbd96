#pragma once
// OLDMESSAGES.ID: the keys of the first account's messages already seen,
// one per line, each line ended by CR LF, nothing else. Account n (n >= 2)
// keeps its own in OLDMESSAGES-<n>.ID, the same way.

#include "base/Outcome.h"

#include <QString>
#include <QStringList>

namespace korvel {

inline constexpr const char* kSeenIdsFileName = "OLDMESSAGES.ID";

// OLDMESSAGES.ID for account 1, OLDMESSAGES-<n>.ID for account n.
QString SeenIdsFileName(int accountNumber);

// Reads folder/OLDMESSAGES.ID (or the account's file) into seenIds: the bytes up to the first NUL,
// split at CR LF, CR and LF, one key per line (an empty line is an empty
// key). A missing file leaves seenIds as it is and is no error. A file that
// cannot be read leaves seenIds as it is and fails with "Error in Copying the
// Ol Messages Ids From File".
Outcome LoadSeenIds(const QString& folder, QStringList& seenIds, int accountNumber = 1);

// Replaces folder/OLDMESSAGES.ID with seenIds as a whole: the old file stays
// until every byte of the new one is on the disk. A file that exists but
// cannot be read is kept as it is. A failure (that one included) says
// "Error in Saving Old Message Ids in File".
Outcome SaveSeenIds(const QString& folder, const QStringList& seenIds, int accountNumber = 1);

// Account n's file goes with its account; a missing file is no error.
bool RemoveSeenIds(const QString& folder, int accountNumber);
// Account `from`'s file becomes account `to`'s, replacing what was there.
bool MoveSeenIds(const QString& folder, int from, int to);

// The file's content for a list (each key made storable, see MessageIdKey.h),
// and the list for a content.
QByteArray SeenIdsFileBytes(const QStringList& seenIds);
QStringList SeenIdsFromBytes(const QByteArray& bytes);

} // namespace korvel
