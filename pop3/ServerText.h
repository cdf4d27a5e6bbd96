#pragma once
// Turning the bytes a server (or OLDMESSAGES.ID) holds into text, and the
// trimming rule the mail texts use.

#include <QByteArray>
#include <QString>

namespace korvel {

// One complete line as text: UTF-8 when the bytes are valid UTF-8, else
// Latin-1, so no byte is ever lost or replaced.
QString LineText(const QByteArray& line);

// Drops surrounding blanks and control characters (every character up to
// and including the blank), the classic trim; Unicode spaces are kept.
QString TrimBlanksAndControls(const QString& text);

} // namespace korvel
