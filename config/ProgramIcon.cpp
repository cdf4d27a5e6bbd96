/*
 * Loads the icon picture from the program's Qt resources on each call.
 */
#include "config/ProgramIcon.h"

namespace korvel {

QPixmap ProgramIconPicture() { return QPixmap(QStringLiteral(":/korvel/korvel-64.png")); }

} // namespace korvel
