/*
 * Keeps a list of message ids in a file inside a given folder, one UTF-8 id to a CR LF line.
 * Loading reads the whole file before cutting it into lines; saving builds all the bytes before it
 * writes. Either way a failure is shown to the user and returned as false.
 */
#include "pop3/SeenIdsFile.h"

#include "base/MessageBox.h"
#include "pop3/LineAssembler.h"
#include "pop3/ServerText.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace korvel {

namespace {

QString SeenIdsPath(const QString& folder) { return QDir(folder).filePath(QString::fromLatin1(kSeenIdsFileName)); }

} // namespace

QStringList SeenIdsFromBytes(const QByteArray& bytes)
{
    // A NUL ends the list: "a\r\nb\0c" gives a and b.
    const qsizetype nul = bytes.indexOf('\0');
    QStringList keys;
    LineAssembler lines;
    lines.Feed(nul < 0 ? bytes : bytes.left(nul), [&keys](const QByteArray& line) {
        keys.append(LineText(line));
        return true;
    });
    // A last id without a line end is still in the buffer and counts too.
    if (!lines.LineBuffer.isEmpty())
        keys.append(LineText(lines.LineBuffer));
    return keys;
}

QByteArray SeenIdsFileBytes(const QStringList& seenIds)
{
    QByteArray bytes;
    for (const QString& key : seenIds) {
        bytes += key.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

bool LoadSeenIds(const QString& folder, QStringList& seenIds)
{
    QFile file(SeenIdsPath(folder));
    // No file yet is a success and leaves seenIds as it came in.
    if (!file.exists())
        return true;
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        ShowMessage(QStringLiteral("Error in Copying the Ol Messages Ids From File"));
        return false;
    }
    seenIds = SeenIdsFromBytes(bytes);
    return true;
}

bool SaveSeenIds(const QString& folder, const QStringList& seenIds)
{
    QSaveFile file(SeenIdsPath(folder));
    const QByteArray bytes = SeenIdsFileBytes(seenIds);
    // QSaveFile replaces the old file only at commit, so a failed write leaves the old list in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowMessage(QStringLiteral("Error in Saving Old Message Ids in File"));
        return false;
    }
    return true;
}

} // namespace korvel
