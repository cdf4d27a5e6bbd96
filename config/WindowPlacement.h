#pragma once
// Where the small windows appear.

class QWidget;

namespace korvel {

// Moves the window so that its frame is centred on the screen it is on (or
// the primary screen).
void CenterOnScreen(QWidget* window);

} // namespace korvel
