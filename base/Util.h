#pragma once
// Small helpers shared by the whole program: the two log writers, left
// padding and the date and time texts of the user's locale.

#include <QDateTime>
#include <QString>
#include <QTime>

namespace korvel {

inline constexpr const char* kApplicationLogName = "KORVEL.LOG";
inline constexpr const char* kDeletedLogName = "deletedmessages.TXT";

// Appends one line (text + CR LF) to KORVEL.LOG in the working folder.
// Never reports a failure: a line that cannot be written is lost.
void WriteLog(const QString& text);
// The same for deletedmessages.TXT.
void WriteDeletedLog(const QString& text);

// The text up to its first CR, LF or NUL: one line, as a one-line box
// keeps it. What goes into a line of KORVEL.INI or onto the wire as one
// command passes through this, so it can never become two.
QString FirstLine(const QString& text);

// Ignores SIGPIPE for the whole process, once at its start before any
// thread of its own. OpenSSL writes to a socket with write(), which raises
// the signal when the server has gone, and the signal would end the
// program; ignored, the lost connection comes back as an error instead.
void IgnoreBrokenPipes();

// Puts fill in front of text until it is width characters long.
QString PadLeft(const QString& text, QChar fill, int width);

// The user's regional short date (strftime %x) and long time (%X).
QString ShortDateText(const QDateTime& when);
QString LongTimeText(const QDateTime& when);

// The clock the status pane tells every time by: "hh:mm:ss AM|PM", noon
// as 12:mm:ss PM and the hour after midnight as 00:mm:ss AM; milliseconds
// are left out.
QString StatusClockText(const QTime& time);

} // namespace korvel
