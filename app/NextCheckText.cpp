/*
 * Builds the next-check texts; WillRetryText ends with what NextCheckAtText returns.
 */
#include "NextCheckText.h"

#include "base/Util.h"

namespace korvel {

QString NextCheckAtText(const QTime& now, int intervalMilliseconds)
{
    // Part seconds are dropped, so 90500 adds 90 seconds; addSecs wraps past midnight.
    return QStringLiteral(" At : ") + StatusClockText(now.addSecs(intervalMilliseconds / 1000));
}

QString WillRetryText(const QString& intervalCaption, const QTime& now, int intervalMilliseconds)
{
    return QStringLiteral("Will retry after ") + intervalCaption + NextCheckAtText(now, intervalMilliseconds);
}

} // namespace korvel
