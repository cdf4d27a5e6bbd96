#include "settings/SplashRotation.h"

#include "settings/SettingsKeys.h"

namespace korvel {

SplashChoice AdvanceSplashRotation(IniFile& file)
{
    const bool showMainText = file.ReadBool(kSettingsSection, keys::DisplayMainTextInSplashScreen, true);
    SettingsWriteSequence writes(file);
    SplashChoice choice;
    if (!showMainText) {
        int next = file.ReadInteger(kSettingsSection, keys::DisplayAltTextInSplashScreen, kSplashFirstAltText);
        if (next < kSplashFirstAltText || next > kSplashLastAltText)
            next = kSplashFirstAltText;
        // The stored 7 after the last text is read back as 1 on the next such start.
        writes.Integer(keys::DisplayAltTextInSplashScreen, next + 1);
        choice.textNumber = next;
    }
    writes.Bool(keys::DisplayMainTextInSplashScreen, !showMainText);
    choice.stored = writes.Result();
    return choice;
}

} // namespace korvel
