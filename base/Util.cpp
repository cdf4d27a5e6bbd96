#include "Util.h"

#include <QFile>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

// The shared writer behind both: appends text + CR LF to the named file.
void AppendLogLine(const QString& fileName, const QString& text)
{
    // Opened for each line, so a log moved or removed meanwhile is simply
    // begun again; one open, one write and one close, as a check writes
    // two lines for every message.
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd == -1)
        return;
    const QByteArray line = text.toUtf8() + "\r\n";
    const char* rest = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, rest, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest += written;
        left -= written;
    }
    ::close(fd);
}

} // namespace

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

QString StatusClockText(const QTime& time)
{
    const auto twoDigits = [](int value) { return PadLeft(QString::number(value), u'0', 2); };
    const int hour = time.hour();
    const QString hourText = twoDigits(hour > 12 ? hour - 12 : hour);
    return hourText + u':' + twoDigits(time.minute()) + u':' + twoDigits(time.second())
        + (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

} // namespace korvel
