#include "NextCheckText.h"

#include "base/Util.h"

namespace korvel {

namespace {

QString twoDigits(int value) { return PadLeft(QString::number(value), QLatin1Char('0'), 2); }

} // namespace

QString NextCheckAtText(const QTime& now, int intervalMilliseconds)
{
    int h = now.hour();
    int m = now.minute();
    int s = now.second() + intervalMilliseconds / 1000;
    m += s / 60;
    s %= 60;
    h += m / 60;
    m %= 60;
    h %= 24;

    const QString minutesAndSeconds = twoDigits(m) + QLatin1Char(':') + twoDigits(s);
    if (h > 12)
        return QStringLiteral(" At : ") + twoDigits(h - 12) + QLatin1Char(':') + minutesAndSeconds + QStringLiteral(" PM");
    if (h < 12)
        return QStringLiteral(" At : ") + twoDigits(h) + QLatin1Char(':') + minutesAndSeconds + QStringLiteral(" AM");
    return QStringLiteral(" At : 12:") + minutesAndSeconds + QStringLiteral(" PM");
}

QString WillRetryText(const QString& intervalCaption, const QTime& now, int intervalMilliseconds)
{
    return QStringLiteral("Will retry after ") + intervalCaption + NextCheckAtText(now, intervalMilliseconds);
}

} // namespace korvel
