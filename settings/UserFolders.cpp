#include "settings/UserFolders.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

void MakePrivateFolders(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        ::mkdir(QFile::encodeName(current).constData(), 0700);
    }
}

QString ConfigHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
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

QString ChooseSettingsFolder(const QString& appFolder)
{
    const bool writable = ::access(QFile::encodeName(appFolder).constData(), W_OK | X_OK) == 0;
    return SettingsFolderFor(appFolder, writable, writable ? QString() : ConfigHome());
}

} // namespace korvel
