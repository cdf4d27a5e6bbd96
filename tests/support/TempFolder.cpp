/*
 * Ties a folder's life to a QTemporaryDir member: callers ask IsValid() first, then pass relative
 * names, which FilePath() turns into full paths for both reading and writing.
 */
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace korvel::test {

TempFolder::TempFolder() : dir_(QDir::tempPath() + "/korvel-test-XXXXXX") {}

bool TempFolder::IsValid() const
{
    return dir_.isValid();
}

QString TempFolder::ErrorText() const
{
    return dir_.isValid() ? QString() : "cannot make a temporary folder: " + dir_.errorString();
}

QString TempFolder::Path() const
{
    return dir_.path();
}

QString TempFolder::FilePath(const QString& relativePath) const
{
    return dir_.filePath(relativePath);
}

bool TempFolder::SetMode(unsigned mode)
{
    return ::chmod(QFile::encodeName(Path()).constData(), mode) == 0;
}

bool TempFolder::WriteFile(const QString& relativePath, const QByteArray& bytes) const
{
    const QString path = FilePath(relativePath);
    // QSaveFile does not create parent folders, so they are made first; mkpath() also succeeds
    // when they already exist.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write, as on a full disk, is thrown away, so an earlier file of that name stays as
    // it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray TempFolder::ReadFile(const QString& relativePath) const
{
    QFile file(FilePath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace korvel::test
