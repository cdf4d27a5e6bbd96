#pragma once
// A private bus standing in for the system bus, and python-dbusmock's
// NetworkManager and logind templates on it, driven through their Mock
// interface.

#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

namespace korvel::test {

// Starts a dbus-daemon of our own for the whole test program and points
// DBUS_SYSTEM_BUS_ADDRESS at it before anything in the program uses the
// system bus.
class PrivateSystemBus : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    QProcess daemon_;
};

// Active-connection states of NetworkManager.
enum ActiveState : unsigned { kActivating = 1, kActivated = 2, kDeactivating = 3, kDeactivated = 4 };

class MockNetworkManager {
public:
    ~MockNetworkManager();

    // Starts the mock and waits until NetworkManager's name has an owner.
    void Start();
    // Stops it and waits until the name is free again.
    void Stop();

    // Freezes and thaws the mock, as a NetworkManager that hangs.
    void Freeze();
    void Thaw();

    // Adds a connection profile named id of a NetworkManager connection
    // type; returns its settings path.
    QString AddConnection(const QString& id, const QString& type = QStringLiteral("pppoe"));
    // Activates a profile as a client would; returns the active connection.
    QString Activate(const QString& profilePath);
    // Sets an active connection's State property.
    void SetState(const QString& activePath, unsigned state);
    // The manager's list of active connections.
    QStringList ActiveConnectionPaths();
    // Sets the overall State (NM_STATE_*) and sends StateChanged.
    void SetGlobalState(unsigned state);

    // Replaces a method of NetworkManager's manager object with Python code
    // (args, self, objects and dbus are in scope; assign ret to answer).
    void OverrideManagerMethod(const QString& name, const QString& inSignature,
                               const QString& outSignature, const QString& code);
    // The first argument of every call of method on the manager object.
    QStringList ManagerCalls(const QString& method);
    void ClearManagerCalls();

private:
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});

    QProcess mock_;
};

// python-dbusmock's logind: the system's sleep and its sleep locks.
class MockLogind {
public:
    ~MockLogind();

    // Starts the mock and waits until logind's name has an owner.
    void Start();
    // Stops it and waits until the name is free again.
    void Stop();

    // Sends PrepareForSleep(sleeping) as logind does before sleep and after waking.
    void EmitPrepareForSleep(bool sleeping);
    // How many sleep locks the program named who holds now, and of which mode.
    int Inhibitors(const QString& who, const QString& mode);

private:
    QProcess mock_;
};

} // namespace korvel::test
