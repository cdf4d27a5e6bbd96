#pragma once
// The dial window as the user meets it: the line that says how the dial
// goes, and its one button (Cancel, Close once the dial has ended).

#include "dialup/DialWindow.h"

#include <QLabel>
#include <QPushButton>

namespace korvel::test {

inline QString DialStatusText(const DialWindow& window) { return window.findChild<QLabel*>()->text(); }
inline QPushButton* DialButton(const DialWindow& window) { return window.findChild<QPushButton*>(); }

} // namespace korvel::test
