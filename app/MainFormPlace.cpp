// Where the main window stands: in the middle of the screen at the first
// start, then where the user left it, while that place still shows it.

#include "app/MainForm.h"

#include "config/WindowPlacement.h"
#include "settings/IniFile.h"
#include "settings/MainWindowSettings.h"

namespace korvel {

void TMainForm::placeAtStart()
{
    placed_ = true;
    // A place on a screen that has gone (or a hand-edited one far off) would
    // leave the window where nobody can see or drag it.
    const std::optional<QPoint> left = ReadMainWindowPlace(IniFile(IniPath()));
    if (left && ShowsOnAScreen(QRect(*left, frameGeometry().size()), ScreenAreas()))
        move(*left);
    else
        CenterOnScreen(this);
}

} // namespace korvel
