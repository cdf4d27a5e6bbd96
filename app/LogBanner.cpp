/*
 * Marks the start and end of a run in the log with one banner layout, told apart by its greeting.
 */
#include "LogBanner.h"

#include "base/Util.h"

#include <QFile>

namespace korvel {

namespace {

void writeBanner(const QString& greeting, const QDateTime& now)
{
    const QString rule(102, QLatin1Char('-'));
    WriteLog(QString());
    WriteLog(rule);
    WriteLog(QStringLiteral("KORVEL : ") + greeting + QStringLiteral(" Today Date : ") + ShortDateText(now)
             + QStringLiteral(" Time : ") + LongTimeText(now));
    WriteLog(rule);
    WriteLog(QString());
}

} // namespace

void StartApplicationLog(const QDateTime& now)
{
    // Must come before the banner, which would otherwise be deleted too; a missing file only makes
    // remove return false.
    QFile::remove(QString::fromLatin1(kApplicationLogName));
    writeBanner(QStringLiteral("Welcome to KORVEL"), now);
}

void EndApplicationLog(const QDateTime& now) { writeBanner(QStringLiteral("Bye Bye from KORVEL"), now); }

} // namespace korvel
