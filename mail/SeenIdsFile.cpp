/*
 * Keeps a list of keys in one text file per account, with the account number alone choosing the
 * path. Loading reads the whole file before splitting it into keys; saving builds all the bytes
 * first and then replaces the file. No state is held between calls, so renumbering an account is
 * just a rename on disk.
 */
#include "mail/SeenIdsFile.h"

#include "base/LineAssembler.h"
#include "base/SafeFileWrite.h"
#include "base/ServerText.h"
#include "mail/MessageIdKey.h"

#include <QDir>
#include <QFile>

namespace korvel {

namespace {

QString SeenIdsPath(const QString& folder, int accountNumber)
{
    return QDir(folder).filePath(SeenIdsFileName(accountNumber));
}

} // namespace

QString SeenIdsFileName(int accountNumber)
{
    // Zero and negative numbers share the first account's file.
    if (accountNumber <= 1)
        return QString::fromLatin1(kSeenIdsFileName);
    return QStringLiteral("OLDMESSAGES-%1.ID").arg(accountNumber);
}

bool RemoveSeenIds(const QString& folder, int accountNumber)
{
    QFile file(SeenIdsPath(folder, accountNumber));
    // False means a file is there and could not be removed.
    return !file.exists() || file.remove();
}

bool MoveSeenIds(const QString& folder, int from, int to)
{
    // QFile::rename refuses to overwrite, so the target goes first. The two numbers must therefore
    // name different files. With no source file the target is still removed, and the call
    // succeeds.
    if (!RemoveSeenIds(folder, to))
        return false;
    QFile file(SeenIdsPath(folder, from));
    return !file.exists() || file.rename(SeenIdsPath(folder, to));
}

QStringList SeenIdsFromBytes(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    QStringList keys;
    // The file is in memory already: no line of it can be too long to keep.
    LineAssembler lines(bytes.size());
    lines.Feed(nul < 0 ? bytes : bytes.left(nul), [&keys](const QByteArray& line) {
        keys.append(LineText(line));
        return true;
    });
    // A last line without an ending is still a key: "a\r\nb" gives two keys, "a\r\n" only one.
    if (!lines.LineBuffer.isEmpty())
        keys.append(LineText(lines.LineBuffer));
    return keys;
}

QByteArray SeenIdsFileBytes(const QStringList& seenIds)
{
    QByteArray bytes;
    for (const QString& key : seenIds) {
        bytes += StorableKey(key).toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

Outcome LoadSeenIds(const QString& folder, QStringList& seenIds, int accountNumber)
{
    QFile file(SeenIdsPath(folder, accountNumber));
    if (!file.exists())
        return {};
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The open check catches a refused open, the error check a read that broke off midway; a
    // partial list never reaches the caller.
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        return Outcome::Failure(QStringLiteral("Error in Copying the Ol Messages Ids From File"));
    seenIds = SeenIdsFromBytes(bytes);
    return {};
}

Outcome SaveSeenIds(const QString& folder, const QStringList& seenIds, int accountNumber)
{
    // A file that is there but could not be read is never replaced: it may
    // hold every key ever seen, and this run may know none of them.
    QFile existing(SeenIdsPath(folder, accountNumber));
    // Opened only to test that it can be read; a missing file passes, so a first save can create
    // it.
    const bool unreadable = existing.exists() && !existing.open(QIODevice::ReadOnly);
    existing.close();
    if (unreadable || !ReplaceFileSafely(SeenIdsPath(folder, accountNumber), SeenIdsFileBytes(seenIds)))
        return Outcome::Failure(QStringLiteral("Error in Saving Old Message Ids in File"));
    return {};
}

} // namespace korvel
