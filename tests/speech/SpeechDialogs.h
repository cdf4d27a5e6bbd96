#pragma once
// Driving Sayloom's dialogs on the offscreen platform: finding a shown
// window, pressing its keys and buttons, reading its labels, and naming
// the voice the engine speaks with as its about box shows it.

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace korvel::test {

inline constexpr const char* kModeDialog = "SayloomModeDialog";
inline constexpr const char* kAboutDialog = "SayloomAboutDialog";
inline constexpr const char* kLexiconDialog = "SayloomLexiconDialog";

int ShownCount(const char* objectName);
QWidget* FindShown(const char* objectName);
// Runs action as soon as a window named objectName is on screen; the call
// that shows it keeps running its own loop meanwhile.
void WhenShown(const char* objectName, std::function<void(QWidget*)> action);
void PressEscape(QWidget* window);
void Click(QWidget* window, const char* button);
// The text of a label, which must be plain text.
QString LabelText(QWidget* window, const char* name);
// Opens the mode dialog, its "GeneralDlg" about box, and reports the
// voice the about box names.
std::string VoiceInAboutBox();

} // namespace korvel::test
