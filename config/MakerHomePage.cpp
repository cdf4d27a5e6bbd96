/*
 * Builds the page's URL anew for each opening from the build-time address text, leaving a path
 * already present unchanged.
 */
#include "config/MakerHomePage.h"

#include <QDesktopServices>

namespace korvel {

QString MakerAddress() { return QStringLiteral(KORVEL_MAKER_ADDRESS); }

QUrl MakersHomePage()
{
    QUrl address(MakerAddress());
    if (address.path().isEmpty())
        address.setPath(QStringLiteral("/"));
    return address;
}

void OpenMakersHomePage() { QDesktopServices::openUrl(MakersHomePage()); }

} // namespace korvel
