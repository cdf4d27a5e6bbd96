#pragma once
// "Start Korvel When I Log In": an entry for Korvel in the desktop session's
// autostart folder ($XDG_CONFIG_HOME/autostart/korvel.desktop), written or
// removed when the settings dialog's OK stores the choice as StartAtLogin.

#include "settings/IniFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvel {

// $XDG_CONFIG_HOME/autostart/korvel.desktop.
QString AutostartEntryPath();

// The desktop entry that starts the executable at that path; nullopt for a
// path that an entry cannot carry (a control character such as a line
// break, or text that is not valid Unicode).
std::optional<QByteArray> AutostartEntryText(const QString& executablePath);

// The stored choice; a settings file without the key gives whether the
// entry is there now, so such a file changes nothing.
bool ReadStartAtLogin(const IniFile& file, const QString& entryPath);

// Writes (on; whole or not at all) or removes (off) the entry, then stores
// the key. A refusal stops the rest and fails with "Unable to write to <path>".
Outcome StoreStartAtLogin(IniFile& file, bool on, const QString& entryPath, const QString& executablePath);

} // namespace korvel
