// How much memory Korvel holds once it has started and sits idle with
// speech loaded: the built program runs from a folder of its own on a
// private X server (Xvfb), speaking into a sound device that writes to
// /dev/null, with no session bus. Once its resident size has stayed put for
// a while, this prints it with what it is made of (from /proc/<pid>/smaps):
// Qt's libraries, the speech side (espeak-ng and the sound libraries it
// brings), fonts, the other libraries, and the heap with the other
// anonymous memory (decoded skin pictures, voice data, widgets).
//
//     build/bin/bench_idle_memory

#include "tests/app/PrivateXServer.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace korvel::bench {
namespace {

// The resident size counts as settled once it has not changed for this long.
constexpr int kSettledMs = 3000;
constexpr int kSampleMs = 250;
// Only a start that hangs comes near this.
constexpr int kStartLimitMs = 60000;

// A field of /proc/<pid>/status in kB; -1 when the process is gone.
long StatusKb(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

QString Group(const QByteArray& mapping)
{
    static const char* const kSpeech[]
        = {"libespeak-ng", "libpcaudio", "libpulse", "libasound", "libsndfile", "libFLAC",  "libvorbis",     "libopus",
           "libmpg123",    "libmp3lame", "libogg",   "libsonic",  "libsayloom", "alsa-lib", "espeak-ng-data"};
    if (mapping.isEmpty() || mapping.startsWith('['))
        return mapping == "[heap]" ? QStringLiteral("heap") : QStringLiteral("other anonymous (stacks, arenas)");
    if (mapping.contains("libQt6") || mapping.contains("/qt6/plugins/"))
        return QStringLiteral("Qt libraries and plugins");
    if (mapping.contains("libicu"))
        return QStringLiteral("ICU (Qt's text conversions)");
    if (mapping.contains("libcrypto") || mapping.contains("libssl"))
        return QStringLiteral("OpenSSL");
    if (mapping.contains("libX") || mapping.contains("libxcb") || mapping.contains("libGL")
        || mapping.contains("libEGL") || mapping.contains("libOpenGL") || mapping.contains("libxkb"))
        return QStringLiteral("X and GL libraries");
    for (const char* speech : kSpeech)
        if (mapping.contains(speech))
            return QStringLiteral("speech and sound libraries");
    if (mapping.contains("/fonts/") || mapping.contains("fontconfig"))
        return QStringLiteral("fonts");
    if (mapping.contains("/korvel"))
        return QStringLiteral("korvel");
    return QStringLiteral("other libraries and files");
}

// Resident kB by group, and of it the anonymous (private, written) part.
void PrintBreakdown(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QMap<QString, QPair<long, long>> groups;
    QString group;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.isEmpty() || words.first().isEmpty())
            continue;
        if (words.first().contains('-') && !words.first().endsWith(':')) {
            group = Group(words.size() >= 6 ? words[5] : QByteArray());
        } else if (words.first() == "Rss:") {
            groups[group].first += words.value(1).toLong();
        } else if (words.first() == "Anonymous:") {
            groups[group].second += words.value(1).toLong();
        }
    }
    std::printf("%-34s %10s %14s\n", "", "resident", "of it written");
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        std::printf("%-34s %7ld kB %11ld kB\n", qPrintable(it.key()), it->first, it->second);
}

int Run()
{
    const QString built = QStringLiteral(KORVEL_BIN_DIR);
    test::TempFolder folder;
    test::TempFolder runtime;
    if (!folder.IsValid() || !runtime.IsValid() || !runtime.SetMode(0700))
        return 1;
    // The program and everything it reads from its own folder.
    for (const QString& name : QDir(built).entryList(QDir::Files)) {
        if (name.startsWith(QStringLiteral("bench_")) || name.startsWith(QStringLiteral("KORVEL."))
            || name.startsWith(QStringLiteral("OLDMESSAGES")))
            continue;
        if (!QFile::copy(built + u'/' + name, folder.FilePath(name))) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(name));
            return 1;
        }
    }
    const QString sound = runtime.FilePath(QStringLiteral("asound.conf"));
    QFile soundFile(sound);
    if (!soundFile.open(QIODevice::WriteOnly)
        || soundFile.write("pcm.!default { type file slave.pcm \"null\" file \"/dev/null\" format \"raw\" }\n") < 0)
        return 1;
    soundFile.close();

    test::XServer x;
    if (!x.Start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QProcess korvel;
    korvel.setWorkingDirectory(folder.Path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), x.Display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.Path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/korvel-bench"));
    environment.insert(QStringLiteral("ALSA_CONFIG_PATH"), QStringLiteral("/usr/share/alsa/alsa.conf:") + sound);
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/korvel-bench"));
    korvel.setProcessEnvironment(environment);
    korvel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    korvel.start(folder.FilePath(QStringLiteral("korvel")), {});
    if (!korvel.waitForStarted())
        return 1;
    const qint64 pid = korvel.processId();

    QElapsedTimer total;
    total.start();
    QElapsedTimer settled;
    settled.start();
    long last = -1;
    while (settled.elapsed() < kSettledMs) {
        if (total.elapsed() > kStartLimitMs || korvel.state() != QProcess::Running) {
            std::fprintf(stderr, "Korvel did not settle\n");
            return 1;
        }
        QThread::msleep(kSampleMs);
        QCoreApplication::processEvents();
        const long rss = StatusKb(pid, "VmRSS");
        if (rss != last) {
            last = rss;
            settled.restart();
        }
    }
    std::printf("Korvel idle after start, speech loaded:\n");
    for (const char* field : {"VmRSS", "VmHWM", "RssAnon", "RssFile", "RssShmem"})
        std::printf("  %-9s %7ld kB\n", field, StatusKb(pid, field));
    std::printf("\n");
    PrintBreakdown(pid);
    korvel.terminate();
    korvel.waitForFinished();
    return 0;
}

} // namespace
} // namespace korvel::bench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return korvel::bench::Run();
}
