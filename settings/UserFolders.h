#pragma once
// Where Korvel keeps KORVEL.INI and OLDMESSAGES.ID. A copy the user may
// write into (unpacked or built in their own folder) keeps them beside the
// executable. A copy installed for all users cannot, so
// they go to the user's own configuration folder instead.

#include <QString>

namespace korvel {

// The settings file's name in the settings folder.
inline constexpr const char* kIniFileName = "KORVEL.INI";

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
QString ConfigHome();

// Makes each missing folder of path with mode 0700, the mode of the user's
// configuration folders; folders that exist are left as they are.
void MakePrivateFolders(const QString& path);

// appFolder when appFolderWritable, else configHome + "/korvel", made with
// owner-only permissions (as are the missing folders above it). The folder
// is returned even when it could not be made: the first write then names
// it in its "Unable to write to" message.
QString SettingsFolderFor(const QString& appFolder, bool appFolderWritable, const QString& configHome);

// The same, asking the system whether this user may write into appFolder.
QString ChooseSettingsFolder(const QString& appFolder);

} // namespace korvel
