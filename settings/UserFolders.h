#pragma once
// Where Korvel keeps KORVEL.INI and OLDMESSAGES.ID. A copy that is the
// user's own (built, or unpacked in a folder the user owns and may write
// into) keeps them beside the executable. An installed copy never does,
// whoever runs it (root, who could write there, included): each user's
// files go to that user's own configuration folder.

#include <QString>

namespace korvel {

// The settings file's name in the settings folder.
inline constexpr const char* kIniFileName = "KORVEL.INI";

// The file the install puts beside the program (CMakeLists.txt): the copy
// beside it is an installed one.
inline constexpr const char* kInstalledMarkName = "INSTALLED";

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

// Whether the files live beside the program in appFolder: not an installed
// copy, and a folder of this user's own that this user may write into.
bool KeepsFilesBesideProgram(const QString& appFolder);

// The same folder, chosen by KeepsFilesBesideProgram.
QString ChooseSettingsFolder(const QString& appFolder);

// This user's own folder for Korvel, ConfigHome() + "/korvel", made as
// SettingsFolderFor makes it.
QString UserSettingsFolder();

} // namespace korvel
