// How much memory Korvel holds once it has started and sits idle with
// speech loaded: the built program runs from a folder of its own on a
// private X server (Xvfb), speaking into a sound device that writes to
// /dev/null, with no session bus. Once its resident size has stayed put for
// a while, this prints it with what it is made of (from /proc/<pid>/smaps):
// Qt's libraries, the speech side (espeak-ng and the sound libraries it
// brings), fonts, the other libraries, and the heap with the other
// anonymous memory (decoded skin pictures, voice data, widgets).
//
// Two moments are measured: a first start, waiting on the start-up screen;
// and a start with an account set up, once the start-up screen has been
// answered and the main window waits for the user (nothing is checked, so
// neither the secure connection's nor the OAuth2 sign-in's libraries are
// loaded yet).
//
//     build/bin/bench_idle_memory
//
// With --check a third moment measures what a big mailbox costs: a real
// Dovecot on 127.0.0.1:110 holds 10,000 small messages for one account
// (KORVEL.INI written by the settings library, the password scrambled),
// Korvel checks it every 10 seconds, started by a click on Start Checking,
// and a table gives the resident size when idle, once the first check has
// settled, once six checks have, and the peak. Dovecot needs root, and port
// 110 a network namespace of its own:
//
//     tests/support/in-netns.sh build/bin/bench_idle_memory --check

#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/app/PrivateXServer.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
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
// The mailbox of the check moment, and the checks it waits for.
constexpr int kMailboxSize = 10000;
constexpr int kRepeatedChecks = 6;
// A check of the whole mailbox and the summary after it end far sooner.
constexpr int kCheckLimitMs = 5 * 60000;
// Where the main window's Start Checking button is (MainFormControls.cpp).
constexpr int kStartCheckingX = 62 + 150 / 2;
constexpr int kStartCheckingY = 166 + 28 / 2;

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

// What xdotool printed on display, or an empty text when it failed.
QByteArray XdotoolOutput(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(kStartLimitMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

// Waits until the resident size of pid has not changed for kSettledMs.
bool Settle(QProcess& korvel, int limitMs = kStartLimitMs)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer settled;
    settled.start();
    long last = -1;
    while (settled.elapsed() < kSettledMs) {
        if (total.elapsed() > limitMs || korvel.state() != QProcess::Running)
            return false;
        QThread::msleep(kSampleMs);
        QCoreApplication::processEvents();
        const long rss = StatusKb(korvel.processId(), "VmRSS");
        if (rss != last) {
            last = rss;
            settled.restart();
        }
    }
    return true;
}

// The X window of Korvel's main window (521 pixels wide); empty when none is
// on the screen.
QString MainWindow(const QString& display)
{
    const QByteArray windows = XdotoolOutput(
        display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("Velmora")});
    for (const QByteArray& window : windows.split('\n')) {
        if (!window.isEmpty()
            && XdotoolOutput(display, {QStringLiteral("getwindowgeometry"), QString::fromLatin1(window)})
                   .contains("Geometry: 521x"))
            return QString::fromLatin1(window);
    }
    return {};
}

// KORVEL.INI of the check moment: the one account on dovecot, checked every
// 10 seconds (the interval box's first row).
QByteArray CheckSettings(const test::DovecotServer& dovecot, const QString& user, const QString& password)
{
    test::TempFolder folder;
    IniFile file(folder.FilePath(QStringLiteral("KORVEL.INI")));
    TAccount account;
    account.MailServer = dovecot.Host();
    account.MailUser = user;
    account.MailPassword = password;
    account.MailPort = dovecot.Port();
    if (!folder.IsValid() || !WriteAccountSettings(file, account).Succeeded()
        || !file.WriteInteger(kSettingsSection, keys::MailCheckTimerInterVal, 0))
        return {};
    return folder.ReadFile(QStringLiteral("KORVEL.INI"));
}

// The number of POP3 sessions Dovecot has seen end with QUIT.
int CompletedChecks(const test::DovecotServer& dovecot) { return int(dovecot.Log().count("Disconnected: Logged out")); }

// Waits until Dovecot has seen checks sessions end and Korvel's size has
// settled after the last; its VmRSS then, or -1.
long RssAfterChecks(QProcess& korvel, const test::DovecotServer& dovecot, int checks)
{
    QElapsedTimer total;
    total.start();
    while (CompletedChecks(dovecot) < checks) {
        if (total.elapsed() > kCheckLimitMs * checks || korvel.state() != QProcess::Running)
            return -1;
        QThread::msleep(kSampleMs);
        QCoreApplication::processEvents();
    }
    // The next check comes 10 seconds later: a size still moving by then is
    // taken as it is.
    Settle(korvel, 8000);
    return StatusKb(korvel.processId(), "VmRSS");
}

// Clicks Start Checking and prints the table of the check moment.
int MeasureChecks(QProcess& korvel, const test::XServer& x, const test::DovecotServer& dovecot)
{
    const qint64 pid = korvel.processId();
    const long idle = StatusKb(pid, "VmRSS");
    const QString window = MainWindow(x.Display());
    if (window.isEmpty()
        || !x.Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(kStartCheckingX),
                       QString::number(kStartCheckingY), QStringLiteral("click"), QStringLiteral("1")})) {
        std::fprintf(stderr, "cannot click Start Checking\n");
        return 1;
    }
    const long first = RssAfterChecks(korvel, dovecot, 1);
    const long repeated = RssAfterChecks(korvel, dovecot, kRepeatedChecks);
    if (first < 0 || repeated < 0) {
        std::fprintf(stderr, "the checks did not end:\n%s\n", dovecot.Log().right(2000).constData());
        return 1;
    }
    const long peak = StatusKb(pid, "VmHWM");
    std::printf("Korvel checking %d messages every 10 seconds:\n", kMailboxSize);
    std::printf("  %-26s %8s %12s\n", "", "VmRSS", "above idle");
    std::printf("  %-26s %5ld kB\n", "idle, before the checks", idle);
    const std::pair<const char*, long> rows[]
        = {{"after the first check", first}, {"after six checks", repeated}, {"peak (VmHWM)", peak}};
    for (const auto& [row, kb] : rows)
        std::printf("  %-26s %5ld kB %9ld kB\n", row, kb, kb - idle);
    std::printf("\n");
    PrintBreakdown(pid);
    std::printf("\n");
    return 0;
}

// Starts Korvel with settings (none: a first start) and measures it on the
// start-up screen, or, with answerStartUpScreen, once the screen has been
// answered and the main window is up; with dovecot, then the checks of its
// mailbox.
int Measure(const char* moment, const QByteArray& settings, bool answerStartUpScreen,
            const test::DovecotServer* dovecot = nullptr)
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
    if (!settings.isEmpty() && !folder.WriteFile(QStringLiteral("KORVEL.INI"), settings))
        return 1;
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

    if (answerStartUpScreen) {
        // The start-up screen's Okay is its default button. xdotool may
        // report a window that went away with the screen: whether the key
        // worked shows in the main window being up below.
        const QStringList startUpScreen
            = {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
               QStringLiteral("--name"), QStringLiteral("^Velmora Korvel")};
        if (!x.Xdotool(startUpScreen)) {
            std::fprintf(stderr, "the start-up screen did not come\n");
            return 1;
        }
        x.Xdotool(startUpScreen
                  + QStringList {QStringLiteral("key"), QStringLiteral("--window"), QStringLiteral("%1"),
                                 QStringLiteral("Return")});
    }
    if (!Settle(korvel)) {
        std::fprintf(stderr, "Korvel did not settle\n");
        return 1;
    }
    if (answerStartUpScreen && MainWindow(x.Display()).isEmpty()) {
        std::fprintf(stderr, "the main window is not on the screen\n");
        return 1;
    }
    std::printf("Korvel %s, speech loaded:\n", moment);
    for (const char* field : {"VmRSS", "VmHWM", "RssAnon", "RssFile", "RssShmem"})
        std::printf("  %-9s %7ld kB\n", field, StatusKb(pid, field));
    std::printf("\n");
    PrintBreakdown(pid);
    std::printf("\n");
    const int checked = dovecot ? MeasureChecks(korvel, x, *dovecot) : 0;
    korvel.terminate();
    korvel.waitForFinished();
    return checked;
}

// The check moment: Dovecot on port 110 with a mailbox of kMailboxSize
// small messages.
int RunChecks()
{
    const QString user = QStringLiteral("alice");
    const QString password = QStringLiteral("secret");
    test::DovecotServer dovecot;
    if (!dovecot.AddUser(user, password) || !dovecot.Start()) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", qPrintable(dovecot.ErrorText()));
        return 1;
    }
    for (int n = 1; n <= kMailboxSize; ++n) {
        const QByteArray message = test::MakeRawMessage(
            QStringLiteral("Sender %1 <sender%1@example.com>").arg(n % 97), QStringLiteral("alice@example.org"),
            QStringLiteral("Report number %1").arg(n), QStringLiteral("<%1.report@mail.example.com>").arg(n),
            QStringLiteral("Body %1.").arg(n));
        if (dovecot.AddMessage(user, message).isEmpty()) {
            std::fprintf(stderr, "cannot add a message: %s\n", qPrintable(dovecot.ErrorText()));
            return 1;
        }
    }
    const QByteArray settings = CheckSettings(dovecot, user, password);
    if (settings.isEmpty())
        return 1;
    return Measure("idle with an account of 10,000 messages set", settings, true, &dovecot);
}

int Run(bool checks)
{
    if (checks)
        return RunChecks();
    if (const int failed = Measure("on its start-up screen at a first start", {}, false))
        return failed;
    // An account that is not checked: the idle window, not a check.
    return Measure("idle with its main window up and an account set", "[Settings]\nPOPHost=127.0.0.1\nPOPUser=bob\n",
                   true);
}

} // namespace
} // namespace korvel::bench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return korvel::bench::Run(app.arguments().contains(QStringLiteral("--check")));
}
