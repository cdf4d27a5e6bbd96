#pragma once
// The main window's skin: no frame, a background picture for each height,
// image buttons with their released and pressed pictures, and the fonts and
// colours of every control. The pictures are JPEG files beside the
// executable; one that cannot be read leaves its control without it (the
// caption still shows) and is reported on the korvel.chrome log category.

#include <QFont>
#include <QString>

namespace korvel {

class TMainForm;

inline constexpr int kControlFontPixels = 11;
inline constexpr int kLabelFontPixels = 13;

inline constexpr const char* kBackgroundPicture = "Background.jpg";
inline constexpr const char* kBackgroundWithMemoPicture = "BackgroundWithMemo.jpg";
// The status pane's scroll bar buttons, found as "skin:<name>.png" in the
// skin folder.
inline constexpr const char* kSkinSearchPrefix = "skin";

// Gives form its skin, reading the pictures from skinFolder. Creates the two
// background pictures beneath every other control.
void ApplyMainFormLook(TMainForm& form, const QString& skinFolder);

} // namespace korvel
