#pragma once
// The help window's page as the user meets it: the text browser the window
// holds, and the text it shows.

#include "config/HelpViewer.h"

#include <QTextBrowser>

namespace korvel::test {

inline QTextBrowser* HelpPage(const THelpViewer& viewer) { return viewer.findChild<QTextBrowser*>(); }
inline QString HelpText(const THelpViewer& viewer) { return HelpPage(viewer)->toPlainText(); }

} // namespace korvel::test
