#pragma once
// Turning the bytes a server (or OLDMESSAGES.ID) holds into text, the
// trimming rule the mail texts use, and how a text names a server.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace korvel {

// One complete line as text: UTF-8 when the bytes are valid UTF-8, else
// Latin-1, so no byte is ever lost or replaced.
QString LineText(const QByteArray& line);

// Drops surrounding blanks and control characters (every character up to
// and including the blank), the classic trim; Unicode spaces are kept.
QString TrimBlanksAndControls(const QString& text);
// The same as a view into the text, copying nothing.
QStringView TrimBlanksAndControls(QStringView text);

// Status lines and dialogs show at most this many characters of a text:
// a server's line can be a mebibyte long, and a text control takes seconds
// to lay out what nobody can read anyway.
inline constexpr qsizetype kMaxShownTextLength = 300;

// The text cut to kMaxShownTextLength characters, "..." marking the cut.
QString ShownServerText(const QString& text);

// "mail.example.org port 110": how an error text names a server.
QString ServerAndPort(const QString& host, int port);

} // namespace korvel
