#pragma once
// The account's three keys of KORVEL.INI: POPHost and POPUser as typed,
// POPPassword scrambled with the build's key. Runs without widgets; the
// account dialog calls it.

#include "settings/Account.h"
#include "settings/IniFile.h"

#include <QString>

namespace korvel {

// The key passwords are scrambled with, fixed when Korvel is built
// (KORVEL_SCRAMBLE_KEY): 45 upper-case letters and digits.
QString ScrambleKey();

// POPHost, POPUser and the unscrambled POPPassword; empty where missing.
TAccount ReadAccountSettings(const IniFile& file);

// Writes POPHost, POPUser, POPPassword in this order. The first refused
// write is shown to the user and stops the rest; false then.
bool WriteAccountSettings(IniFile& file, const TAccount& account);

} // namespace korvel
