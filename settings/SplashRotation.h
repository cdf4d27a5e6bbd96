#pragma once
// Which text the start-up screen shows on this start, and the step of the
// rotation that the next start sees: the main text on every other start,
// the six alternative texts in turn on the starts between. The two keys
// live in KORVEL.INI; this runs without widgets.

#include "settings/IniFile.h"

namespace korvel {

// Text numbers: 0 is the main text, 1 to 6 the alternatives.
inline constexpr int kSplashMainText = 0;
inline constexpr int kSplashFirstAltText = 1;
inline constexpr int kSplashLastAltText = 6;

struct SplashChoice {
    int textNumber = kSplashMainText;
    // Failed ("Unable to write to ...") when the system refused a write;
    // the keys after the refused one were not written.
    Outcome stored;
};

// Reads DisplayMainTextInSplashScreen (default true); when it is false,
// reads DisplayAltTextInSplashScreen (default 1, anything outside 1..6 taken
// as 1) and stores the number after it. Then stores the opposite of the
// first key, so the next start shows the other kind of text.
SplashChoice AdvanceSplashRotation(IniFile& file);

} // namespace korvel
