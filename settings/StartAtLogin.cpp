#include "settings/StartAtLogin.h"

#include "base/SafeFileWrite.h"
#include "settings/SettingsKeys.h"
#include "settings/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvel {

namespace {

// One argument of an entry's Exec line: quoted, with the characters the
// quotes do not protect escaped, "%" doubled (field codes), and then every
// backslash doubled again, as a string value of the file needs.
std::optional<QString> quotedExecArgument(const QString& argument)
{
    if (!argument.isValidUtf16())
        return std::nullopt;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // A replacement character stands for bytes the name really holds.
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return std::nullopt;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

Outcome refused(const QString& path)
{
    return Outcome::Failure(UnableToWriteText(path));
}

} // namespace

QString AutostartEntryPath()
{
    return ConfigHome() + QStringLiteral("/autostart/korvel.desktop");
}

std::optional<QByteArray> AutostartEntryText(const QString& executablePath)
{
    const std::optional<QString> exec = quotedExecArgument(executablePath);
    if (!exec)
        return std::nullopt;
    return (QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Korvel\n"
                           "Comment=Watches your POP3 mailbox and tells you when new mail arrives\n"
                           "Icon=korvel\n"
                           "Exec=")
            + *exec
            + QStringLiteral("\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n"))
        .toUtf8();
}

bool ReadStartAtLogin(const IniFile& file, const QString& entryPath)
{
    return file.ReadBool(kSettingsSection, keys::StartAtLogin, QFileInfo::exists(entryPath));
}

Outcome StoreStartAtLogin(IniFile& file, bool on, const QString& entryPath, const QString& executablePath)
{
    if (on) {
        const std::optional<QByteArray> entry = AutostartEntryText(executablePath);
        if (!entry)
            return refused(entryPath);
        MakePrivateFolders(QFileInfo(entryPath).absolutePath()); // where missing, owner only
        if (!ReplaceFileSafely(entryPath, *entry))
            return refused(entryPath);
    } else if (QFileInfo::exists(entryPath) && !QFile::remove(entryPath)) {
        return refused(entryPath);
    }
    return SettingsWriteSequence(file).Bool(keys::StartAtLogin, on).Result();
}

} // namespace korvel
