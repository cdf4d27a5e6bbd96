#include "Util.h"

#include <QFile>

#include <clocale>
#include <csignal>
#include <ctime>

namespace korvel {

void AppendLogLine(const QString& fileName, const QString& text)
{
    QFile file(fileName);
    if (!file.exists()) {
        QFile created(fileName);
        created.open(QIODevice::WriteOnly);
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)
        && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text.toUtf8());
    file.write("\r\n", 2);
}

void IgnoreBrokenPipes()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void WriteLog(const QString& text) { AppendLogLine(QString::fromLatin1(kApplicationLogName), text); }

void WriteDeletedLog(const QString& text) { AppendLogLine(QString::fromLatin1(kDeletedLogName), text); }

QString FirstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return text.left(i);
    }
    return text;
}

QString PadLeft(const QString& text, QChar fill, int width)
{
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), fill) + text;
}

namespace {

QString localeText(const QDateTime& when, const char* format)
{
    // LC_TIME follows the user's environment; set once, lazily.
    static const bool localeSet = [] {
        std::setlocale(LC_TIME, "");
        return true;
    }();
    (void)localeSet;
    const std::time_t seconds = when.toSecsSinceEpoch();
    std::tm parts {};
    localtime_r(&seconds, &parts);
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof buffer, format, &parts);
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
}

} // namespace

QString ShortDateText(const QDateTime& when) { return localeText(when, "%x"); }

QString LongTimeText(const QDateTime& when) { return localeText(when, "%X"); }

} // namespace korvel
