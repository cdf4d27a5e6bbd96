#pragma once
// The maker's home page, named on the web buttons of the main window, the
// start-up screen and the about box, and opened in the desktop's browser.
// The address is a build setting (KORVEL_MAKER_ADDRESS).

#include <QString>
#include <QUrl>

namespace korvel {

// The address as the buttons show it.
QString MakerAddress();
// The page the buttons open: the address with the path "/" when it has none.
QUrl MakersHomePage();
// Hands the home page to the desktop's default handler; a refusal is not reported.
void OpenMakersHomePage();

} // namespace korvel
