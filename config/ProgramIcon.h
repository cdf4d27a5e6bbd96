#pragma once
// Korvel's icon picture, built into the program (the same picture the
// desktop menu shows).

#include <QPixmap>

namespace korvel {

QPixmap ProgramIconPicture();

} // namespace korvel
