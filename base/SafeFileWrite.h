#pragma once
// Replacing a file whole or not at all. The new content goes into a fresh
// file beside the old one; it takes the old file's place only once every
// byte has been written and synced to the disk, and the folder is synced
// after the rename so the new name survives a crash (on a filesystem that
// does not sync folders at all, and says so with EINVAL or ENOTSUP, the
// rename alone counts as done). On any failure (a full disk, a file-size
// limit, a read-only folder) the temporary file is removed, the old file
// stays as it was, and the call says so.
//
// Qt's QSaveFile is not used: on Qt 6.4 its commit() renames even after a
// buffered write failed, which leaves a cut file behind a "success".

#include <QByteArray>
#include <QString>

namespace korvel {

enum class FileAccess {
    // The old file's permission bits, or the usual ones (0666 less the
    // umask) for a new file.
    KeepOrDefault,
    // Owner read and write only, set before the first byte is written.
    OwnerOnly,
};

// True only when path now holds exactly bytes. Why a failure happened goes
// to the "korvel.files" logging category (off by default).
bool ReplaceFileSafely(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::KeepOrDefault);

// Removes the temporary files that writes to path left behind when the
// process was killed in the middle: this user's plain files named path, a
// dot and six letters or digits, and nothing else. Only for a caller that
// knows no write to path is running now.
void RemoveUnfinishedWrites(const QString& path);

} // namespace korvel
