/*
 * Decides which folder holds the settings and creates it when needed. ChooseSettingsFolder asks
 * KeepsFilesBesideProgram about the program's folder and hands the answer to SettingsFolderFor,
 * which returns that folder or makes one under the configuration home.
 */
#include "settings/UserFolders.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

void MakePrivateFolders(const QString& path)
{
    // Cleaning resolves "." and ".." first, so the loop does not create folders for them.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        // For /home/ann/.config this tries /home, /home/ann, then /home/ann/.config. The result is
        // ignored: mkdir fails on a folder that exists and leaves its mode alone.
        current += u'/' + part;
        ::mkdir(QFile::encodeName(current).constData(), 0700);
    }
}

QString ConfigHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored, as it would depend on the working directory.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString SettingsFolderFor(const QString& appFolder, bool appFolderWritable, const QString& configHome)
{
    if (appFolderWritable)
        return appFolder;
    const QString folder = QDir(configHome).filePath(QStringLiteral("korvel"));
    MakePrivateFolders(folder);
    return folder;
}

bool KeepsFilesBesideProgram(const QString& appFolder)
{
    // Tested before ownership, so root running an installed copy is turned away too.
    if (QFile::exists(QDir(appFolder).filePath(QString::fromLatin1(kInstalledMarkName))))
        return false;
    const QByteArray path = QFile::encodeName(appFolder);
    struct stat folder { };
    // Owned, not only writable: a folder shared with others would mix
    // their settings and show each the other's password file.
    return ::stat(path.constData(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid()
        && ::access(path.constData(), W_OK | X_OK) == 0;
}

QString ChooseSettingsFolder(const QString& appFolder)
{
    const bool beside = KeepsFilesBesideProgram(appFolder);
    // The empty configHome is never used, because SettingsFolderFor returns appFolder first in
    // that case.
    return SettingsFolderFor(appFolder, beside, beside ? QString() : ConfigHome());
}

QString UserSettingsFolder() { return SettingsFolderFor(QString(), false, ConfigHome()); }

} // namespace korvel
