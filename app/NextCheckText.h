#pragma once
// The texts that tell the user when the next check comes.

#include <QString>
#include <QTime>

namespace korvel {

// " At : hh:mm:ss AM|PM": the clock time one interval (whole seconds) after now.
QString NextCheckAtText(const QTime& now, int intervalMilliseconds);

// "Will retry after " + the interval's caption + the at-text.
QString WillRetryText(const QString& intervalCaption, const QTime& now, int intervalMilliseconds);

} // namespace korvel
