#pragma once
// A desktop keyring of a test program's own: a private session bus (a
// dbus-daemon that starts no services, so only what the test runs answers
// on it) and gnome-keyring-daemon's Secret Service on it, with a temporary
// HOME. No prompter runs on that bus, so a locked keyring refuses whatever
// needs the user. StartBus comes before anything in the program uses the
// session bus: the D-Bus libraries keep the first bus they reach.

#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvel::test {

class PrivateKeyring {
public:
    // The password that unlocks the test keyring.
    static inline const QByteArray kUnlockPassword = "test keyring pw";

    ~PrivateKeyring();

    // Starts the bus and points DBUS_SESSION_BUS_ADDRESS at it.
    bool StartBus();
    // Starts the keyring daemon, unlocked with kUnlockPassword or locked,
    // and waits until the Secret Service answers on the bus.
    bool StartKeyring(bool unlocked);
    // Starts the keyring daemon with no keyring stored at all, as on a
    // desktop where none was ever made: it has no default keyring, and the
    // first write asks the user to make one.
    bool StartKeyringWithoutKeyrings();
    void StopKeyring();

    // secret-tool (libsecret-tools) on the test bus: `secret-tool args...`,
    // input on its stdin. Its output (search prints the attributes on
    // stderr, so both channels), or nothing when it failed.
    std::optional<QByteArray> SecretTool(const QStringList& arguments, const QByteArray& input = QByteArray()) const;

    QString ErrorText() const { return error_; }

private:
    QProcessEnvironment environment() const;

    TempFolder home_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    QString error_;
};

// A bus and an unlocked keyring on it, for a test suite to share; nullptr,
// with the reason reported as a test failure, when either does not start.
PrivateKeyring* StartUnlockedKeyring();

} // namespace korvel::test
